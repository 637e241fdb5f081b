#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace velmora {

// The text of the parts of one dictation that were transcribed while the user
// spoke, joined as they come: one space between parts, and no word said twice
// across a boundary (the model, given the end of the text as context, tends to
// start by repeating it).
class PartTranscript {
public:
    // How much of the text so far goes into the next part's prompt.
    static constexpr qsizetype contextLength = 200;
    // The longest run of words looked for again at the start of the next part.
    static constexpr qsizetype longestRepeat = 8;

    // The prompt for the next part: the user's terms, then the end of what was said so far.
    std::optional<QString> promptFor(const std::optional<QString>& vocabularyPrompt) const;
    // A part's text as heard with that prompt. Nothing is added for a part that
    // heard nothing or only reads back its prompt, or either half of it.
    void add(const QString& heard, const std::optional<QString>& vocabularyPrompt);

    const QString& text() const { return m_text; }

private:
    std::optional<QString> context() const;

    QString m_text;
};

} // namespace velmora
