#pragma once
// ShownName: a name (a path's bytes, an argument) as the program shows it on its one-line
// reports. The command line and SaveCommand call it for every name they print.
//
// A name of printable characters is shown as it is. One with a control character (a line feed
// would break the report into two lines, an escape would talk to the terminal) or bytes that are
// not UTF-8 is quoted as coreutils quotes it for a shell: in single quotes, with the odd bytes in
// $'...' escapes, so 'a'$'\n''b' is both readable and a name the shell takes back.

#include <QByteArray>

namespace varneska {

class ShownName {
public:
    static QByteArray Of(const QByteArray& name);
};

}  // namespace varneska
