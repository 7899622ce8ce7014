#include "windows/DisplayOptions.h"

#include <QByteArray>
#include <QtGlobal>

namespace varneska {

void DisplayOptions::Apply() {
    // Qt's X platform reads whether the variable is set, whatever its value.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) {
        qputenv("QT_XCB_NO_MITSHM", QByteArrayLiteral("1"));
    }
}

}  // namespace varneska
