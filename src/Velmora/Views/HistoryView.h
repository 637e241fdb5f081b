#pragma once

#include "History/HistoryEntry.h"

#include <QTimer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace velmora {

class DictationHistory;

// The dictation history in the popover: newest first, a search that filters as
// the user types, and for the chosen entry Copy, Paste Again and Delete; "Clear
// History" asks once. Every action has its key: arrows choose, Return pastes
// again, Ctrl+C copies, Delete deletes.
class HistoryView : public QWidget {
    Q_OBJECT
public:
    // At most this many are listed; the search reaches the rest.
    static constexpr int listed = 200;

    explicit HistoryView(DictationHistory& history, QWidget* parent = nullptr);

    // "Today 10:42 · Gedit · 12 s", or the date when not today.
    static QString describe(const HistoryEntry& entry, const QDate& today);

signals:
    void closeRequested();
    // The user wants this text pasted into the window they were working in.
    void pasteAgainRequested(const QString& text);
    void copyRequested(const QString& text);

private:
    void reload();
    void filled(const QList<HistoryEntry>& entries);
    const HistoryEntry* current() const;
    void refreshActions();
    void clearAll();

    DictationHistory& m_history;
    QLineEdit* m_search;
    QListWidget* m_list;
    QLabel* m_empty;
    QPushButton* m_copy;
    QPushButton* m_pasteAgain;
    QPushButton* m_delete;
    QPushButton* m_clear;
    QCheckBox* m_pause;
    QTimer m_typing;
    QList<HistoryEntry> m_entries;
    quint64 m_asked = 0;
};

} // namespace velmora
