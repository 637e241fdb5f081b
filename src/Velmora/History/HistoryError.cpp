#include "HistoryError.h"

namespace velmora {

QString HistoryError::description() const
{
    switch (kind) {
    case Kind::damaged:
        return QStringLiteral("The dictation history was damaged. It was moved to %1 and a new one was started.")
            .arg(movedTo);
    case Kind::newerSchema:
        return QStringLiteral("The dictation history was written by a newer Velmora. It was moved to %1 and a new one "
                              "was started.")
            .arg(movedTo);
    case Kind::busy:
        return QStringLiteral("The dictation history is in use by another program. Your dictation will be added to it "
                              "once it is free.");
    case Kind::full:
        return QStringLiteral("The disk is full, so your dictation is not in the history yet. It will be added once "
                              "there is room.");
    case Kind::unwritable:
        return QStringLiteral("The dictation history cannot be written (%1). Your dictation will be added to it once "
                              "it can.")
            .arg(detail);
    case Kind::failed:
        return QStringLiteral("The dictation history could not be written (%1).").arg(detail);
    }
    return detail;
}

} // namespace velmora
