#include "LanguageOffer.h"

#include "WhisperConfiguration.h"

#include <QLocale>

#include <cmath>

namespace velmora {

QString LanguageOffer::message() const
{
    const QString name = languageName(language);
    QString text = QStringLiteral("Your last dictations were in %1. Set the language to %1?").arg(name);
    if (secondsSooner)
        text += QStringLiteral(" Each dictation would be ready %1 sooner on this computer.").arg(secondsText(*secondsSooner));
    return text;
}

std::optional<LanguageOffer> LanguageOffer::offer(const QList<RunFigures>& runs, const QString& setting,
                                                  const std::optional<QDateTime>& keptAutoAt, const QDateTime& now)
{
    if (setting != WhisperConfiguration::autoLanguage)
        return std::nullopt;
    if (keptAutoAt && keptAutoAt->daysTo(now) < quietDays)
        return std::nullopt;
    // One run a dictation asks for auto; the later parts of one use the language the first heard.
    QString heard;
    int dictations = 0;
    for (auto run = runs.crbegin(); run != runs.crend() && dictations < dictationsNeeded; ++run) {
        if (run->languageAsked != WhisperConfiguration::autoLanguage)
            continue;
        if (run->languageHeard.isEmpty() || (!heard.isEmpty() && run->languageHeard != heard))
            return std::nullopt; // two languages, or one not said: the detection earns its cost
        heard = run->languageHeard;
        ++dictations;
    }
    if (dictations < dictationsNeeded)
        return std::nullopt;
    return LanguageOffer{heard, detectionCost(runs)};
}

std::optional<double> LanguageOffer::detectionCost(const QList<RunFigures>& runs)
{
    double total = 0;
    int counted = 0;
    for (auto run = runs.crbegin(); run != runs.crend() && counted < dictationsNeeded; ++run) {
        if (run->languageAsked != WhisperConfiguration::autoLanguage || run->detectionSeconds <= 0)
            continue;
        total += run->detectionSeconds;
        ++counted;
    }
    if (counted == 0)
        return std::nullopt;
    return total / counted;
}

QString LanguageOffer::languageName(const QString& code)
{
    const QLocale locale(code);
    // An unknown code gives the C locale, whose language is not this one.
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage
        || QLocale::languageToCode(locale.language()) != code)
        return code;
    return QLocale::languageToString(locale.language());
}

QString LanguageOffer::secondsText(double seconds)
{
    if (seconds < 1)
        return QStringLiteral("less than a second");
    return QStringLiteral("about %1 s").arg(std::lround(seconds));
}

} // namespace velmora
