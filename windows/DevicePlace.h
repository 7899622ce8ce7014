#pragma once
// DevicePlace: where a device call goes, so that the volume gate can keep one call out per
// volume. Every DeviceCall is made with one: the folder list gives the folder it opens, the drive
// list the folder of the drive picked, the prober the volume it asks, the plot window the folder
// its save dialog opens in and the file a picture is saved to.
//
// A place is a volume itself, a path (the volume holding it is found among the mount points by
// the text alone, the longest that is a prefix of it, so nothing on a share that has stopped
// answering is looked at to place a call there), or nowhere known: the current folder, or a
// relative path, which only the call itself can resolve.

#include <QByteArray>
#include <QList>

namespace varneska {

class DevicePlace {
public:
    // Nowhere known: a call for the current folder or a relative path.
    DevicePlace() = default;
    // On the volume whose mount point is mountPoint.
    static DevicePlace Volume(QByteArray mountPoint);
    // On the volume that holds path; a relative path is nowhere known.
    static DevicePlace Path(QByteArray path);

    // The volume among mountPoints: the mount point of a volume place, the longest mount point
    // that holds a path; empty where it is nowhere known or no mount point holds it.
    QByteArray VolumeAmong(const QList<QByteArray>& mountPoints) const;

private:
    enum class Kind { Nowhere, Volume, Path };
    DevicePlace(Kind kind, QByteArray where) : m_kind(kind), m_where(std::move(where)) {}

    Kind m_kind = Kind::Nowhere;
    QByteArray m_where;
};

}  // namespace varneska
