/*
 * Builds places of three kinds and finds each one's mount point from the path text alone.
 */
#include "windows/DevicePlace.h"

#include "windows/MountTable.h"

namespace varneska {

DevicePlace DevicePlace::Volume(QByteArray mountPoint) {
    return {Kind::Volume, std::move(mountPoint)};
}

DevicePlace DevicePlace::Path(QByteArray path) {
    // A relative path such as "data/x" becomes nowhere known, for which VolumeAmong gives empty.
    if (!path.startsWith('/')) {
        return {};
    }
    return {Kind::Path, std::move(path)};
}

QByteArray DevicePlace::VolumeAmong(const QList<QByteArray>& mountPoints) const {
    switch (m_kind) {
        case Kind::Volume:
            return m_where;
        case Kind::Path:
            return MountTable::VolumeOf(mountPoints, m_where);
        case Kind::Nowhere:
            break;
    }
    return {};
}

}  // namespace varneska
