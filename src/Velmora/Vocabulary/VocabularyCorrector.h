#pragma once

#include "VocabularyEntry.h"

#include <QHash>
#include <QList>
#include <QString>

#include <string>
#include <vector>

namespace velmora {

// Replaces known wrong spellings with their terms: whole words in any script
// (not next to a letter, mark, digit or underscore), case-insensitive by
// Unicode case folding, across any run of white space, shouting kept. All
// wrong spellings live in one trie, so a text is scanned once, in time that
// does not grow with the size of the vocabulary.
class VocabularyCorrector {
public:
    // One replacement made: the words as the model wrote them, and the term written instead.
    struct Correction {
        QString heard;
        QString written;
        bool operator==(const Correction&) const = default;
    };

    explicit VocabularyCorrector(const QList<VocabularyEntry>& entries);

    // `made`, when given, gets each replacement in the order of the text.
    QString apply(const QString& text, QList<Correction>* made = nullptr) const;
    bool isActive() const { return !m_keys.empty(); }

    // NFC, white-space runs folded to one space, lower case.
    static QString key(const QString& text);
    // Length in user-perceived characters.
    static qsizetype graphemeCount(const QString& text);

private:
    struct Node {
        std::vector<std::pair<char32_t, int>> children; // sorted by code point; U+0020 stands for a white-space run
        int key = -1;
    };
    struct Key {
        QString term;
        int rank; // longer keys first, then by code point: the first that fits at a position wins
    };

    int child(int node, char32_t unit) const;
    int addChild(int node, char32_t unit);

    std::vector<Node> m_nodes;
    std::vector<Key> m_keys;
};

} // namespace velmora
