#include "SecondMicrophone.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace velmora::test {

QString pactl(const QStringList& arguments)
{
    const auto result = runProcess(QStringLiteral("pactl"), arguments);
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    return QString::fromUtf8(result.standardOutput).trimmed();
}

void SecondMicrophone::plugIn()
{
    sink = pactl({"load-module", "module-null-sink", "sink_name=second_feed", "sink_properties=device.description=SecondFeed"});
    source = pactl({"load-module", "module-remap-source", "source_name=second_mic", "master=second_feed.monitor",
                    "source_properties=device.description=SecondMic"});
}

void SecondMicrophone::unplug()
{
    pactl({"unload-module", source});
    pactl({"unload-module", sink});
}

QString SecondMicrophone::sourceIndex()
{
    for (const QString& line : pactl({"list", "short", "sources"}).split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() > 1 && fields.at(1) == QLatin1String("second_mic"))
            return fields.at(0);
    }
    return {};
}

} // namespace velmora::test
