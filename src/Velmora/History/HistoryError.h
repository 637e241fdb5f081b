#pragma once

#include <QString>

namespace velmora {

// Why the history could not do something, with the words the user reads.
struct HistoryError {
    enum class Kind {
        damaged,     // not a database, or a damaged one: moved aside, a new one started
        newerSchema, // written by a newer Velmora: moved aside, a new one started
        busy,        // another program holds it
        full,        // the disk is full
        unwritable,  // the folder or the file cannot be written
        failed,      // anything else the database said
    };
    Kind kind = Kind::failed;
    QString detail;  // the database's own words
    QString movedTo; // where a damaged or newer file went

    QString description() const;
    // The entry waits and is written later: the file itself is sound.
    bool isPassing() const { return kind == Kind::busy || kind == Kind::full || kind == Kind::unwritable; }
    bool operator==(const HistoryError&) const = default;
};

} // namespace velmora
