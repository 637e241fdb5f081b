#pragma once

#include "DictationActivationSource.h"
#include "DictationServices.h"

#include "Vocabulary/VocabularyEntry.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace velmora {

class AppPreferences;

// What every kind of dictation reaches of the controller that owns it: the
// services, the settings, the activation log, the sounds and the vocabulary.
struct DictationContext {
    DictationServices& services;
    AppPreferences& preferences;
    std::function<void(const QString& action, const std::optional<DictationActivationSource>& source,
                       const std::optional<QString>& message)>
        log;
    std::function<void(DictationSound)> play;
    // The user's list as it is now.
    std::function<QList<VocabularyEntry>()> vocabulary;
    std::function<qint64()> now;
};

} // namespace velmora
