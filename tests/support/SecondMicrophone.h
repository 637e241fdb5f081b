#pragma once

#include <QString>
#include <QStringList>

namespace velmora::test {

// pactl on the rig's sound server: its output, trimmed; a failure fails the test.
QString pactl(const QStringList& arguments);

// A second microphone, "SecondMic" (source second_mic), heard through the sink
// second_feed; plugged in and out as the test likes.
struct SecondMicrophone {
    QString sink, source;
    void plugIn();
    void unplug();
    // The server's index of the source, as its capture streams name it.
    static QString sourceIndex();
};

} // namespace velmora::test
