#include "HistoryView.h"

#include "Dictation/KeptRecording.h"
#include "History/DictationHistory.h"
#include "Settings/SettingsStyle.h"
#include "Widgets/SymbolIcon.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

QString HistoryView::describe(const HistoryEntry& entry, const QDate& today)
{
    const QDateTime when = entry.when.toLocalTime();
    QString line = when.date() == today ? QStringLiteral("Today ") + when.toString(QStringLiteral("HH:mm"))
                                        : when.toString(QStringLiteral("d MMM HH:mm"));
    if (!entry.application.isEmpty())
        line += QStringLiteral(" · ") + entry.application;
    line += QStringLiteral(" · ") + spokenDuration(entry.seconds);
    return line;
}

HistoryView::HistoryView(DictationHistory& history, QWidget* parent)
    : QWidget(parent)
    , m_history(history)
{
    setObjectName(QStringLiteral("historyView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("History"), this);
    title->setFont(SettingsStyle::font(font(), 15, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    m_pause = new QCheckBox(QStringLiteral("Pause History"), this);
    m_pause->setObjectName(QStringLiteral("pauseHistory"));
    m_pause->setChecked(history.isPaused());
    connect(m_pause, &QCheckBox::toggled, &history, &DictationHistory::setPaused);
    connect(&history, &DictationHistory::pausedChanged, this, [this] { m_pause->setChecked(m_history.isPaused()); });
    header->addWidget(m_pause);
    auto* close = SettingsStyle::closeButton(QStringLiteral("historyCloseButton"), QStringLiteral("history"), this);
    connect(close, &QToolButton::clicked, this, &HistoryView::closeRequested);
    header->addWidget(close);
    column->addLayout(header);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("historySearch"));
    m_search->setPlaceholderText(QStringLiteral("Search dictations"));
    m_search->setAccessibleName(QStringLiteral("Search dictations"));
    m_search->setClearButtonEnabled(true);
    column->addWidget(m_search);
    // Each key is not a query of its own: the one after a short pause is.
    m_typing.setSingleShot(true);
    m_typing.setInterval(120);
    connect(&m_typing, &QTimer::timeout, this, &HistoryView::reload);
    connect(m_search, &QLineEdit::textChanged, this, [this] { m_typing.start(); });

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("historyList"));
    m_list->setAccessibleName(QStringLiteral("Dictations, newest first"));
    m_list->setWordWrap(true);
    m_list->setAlternatingRowColors(true);
    m_list->setTextElideMode(Qt::ElideRight);
    column->addWidget(m_list, 1);
    m_empty = new QLabel(this);
    m_empty->setObjectName(QStringLiteral("historyEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    m_empty->hide();
    column->addWidget(m_empty);
    connect(m_list, &QListWidget::currentRowChanged, this, &HistoryView::refreshActions);
    // The arrow keys reach the list from the search field: type, then choose.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        if (m_list->count() > 0) {
            m_list->setFocus();
            m_list->setCurrentRow(0);
        }
    });

    auto* actions = new QHBoxLayout;
    m_copy = new QPushButton(QStringLiteral("Copy"), this);
    m_copy->setObjectName(QStringLiteral("historyCopy"));
    m_pasteAgain = new QPushButton(QStringLiteral("Paste Again"), this);
    m_pasteAgain->setObjectName(QStringLiteral("historyPasteAgain"));
    m_delete = new QPushButton(QStringLiteral("Delete"), this);
    m_delete->setObjectName(QStringLiteral("historyDelete"));
    actions->addWidget(m_copy);
    actions->addWidget(m_pasteAgain);
    actions->addWidget(m_delete);
    actions->addStretch(1);
    column->addLayout(actions);
    m_clear = new QPushButton(QStringLiteral("Clear History"), this);
    m_clear->setObjectName(QStringLiteral("historyClear"));
    column->addWidget(m_clear, 0, Qt::AlignLeft);

    const auto copy = [this] {
        if (const HistoryEntry* entry = current())
            emit copyRequested(entry->text);
    };
    const auto pasteAgain = [this] {
        if (const HistoryEntry* entry = current())
            emit pasteAgainRequested(entry->text);
    };
    const auto remove = [this] {
        if (const HistoryEntry* entry = current())
            m_history.remove(entry->id);
    };
    connect(m_copy, &QPushButton::clicked, this, copy);
    connect(m_pasteAgain, &QPushButton::clicked, this, pasteAgain);
    connect(m_delete, &QPushButton::clicked, this, remove);
    connect(m_clear, &QPushButton::clicked, this, &HistoryView::clearAll);
    connect(m_list, &QListWidget::itemActivated, this, pasteAgain);
    auto* copyKey = new QShortcut(QKeySequence::Copy, m_list, nullptr, nullptr, Qt::WidgetShortcut);
    connect(copyKey, &QShortcut::activated, this, copy);
    auto* deleteKey = new QShortcut(QKeySequence::Delete, m_list, nullptr, nullptr, Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, remove);
    auto* closeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(closeKey, &QShortcut::activated, this, &HistoryView::closeRequested);

    connect(&history, &DictationHistory::changed, this, &HistoryView::reload);
    setFocusProxy(m_search);
    refreshActions();
    reload();
}

void HistoryView::reload()
{
    // Only the newest question's answer is shown: the user may type faster than the file answers.
    const quint64 asked = ++m_asked;
    m_history.search(m_search->text(), listed, this, [this, asked](const QList<HistoryEntry>& entries) {
        if (asked == m_asked)
            filled(entries);
    });
}

void HistoryView::filled(const QList<HistoryEntry>& entries)
{
    const qint64 chosen = current() ? current()->id : 0;
    m_entries = entries;
    m_list->clear();
    const QDate today = QDate::currentDate();
    int row = 0;
    for (int i = 0; i < entries.size(); ++i) {
        const HistoryEntry& entry = entries[i];
        auto* item = new QListWidgetItem(describe(entry, today) + QLatin1Char('\n') + entry.text.simplified(), m_list);
        item->setToolTip(entry.text);
        if (entry.id == chosen)
            row = i;
    }
    if (!entries.isEmpty())
        m_list->setCurrentRow(row);
    m_empty->setText(m_search->text().trimmed().isEmpty() ? QStringLiteral("No dictations kept yet.")
                                                          : QStringLiteral("No dictation has these words."));
    m_empty->setVisible(entries.isEmpty());
    m_list->setVisible(!entries.isEmpty());
    refreshActions();
}

const HistoryEntry* HistoryView::current() const
{
    const int row = m_list->currentRow();
    return row >= 0 && row < m_entries.size() ? &m_entries[row] : nullptr;
}

void HistoryView::refreshActions()
{
    const bool chosen = current() != nullptr;
    m_copy->setEnabled(chosen);
    m_pasteAgain->setEnabled(chosen);
    m_delete->setEnabled(chosen);
    m_clear->setEnabled(!m_entries.isEmpty() || !m_search->text().isEmpty());
}

void HistoryView::clearAll()
{
    QPointer<HistoryView> self(this);
    auto* ask = new QMessageBox(QMessageBox::Question, QStringLiteral("Clear History"),
                                QStringLiteral("Remove every dictation from the history? This cannot be undone."),
                                QMessageBox::Cancel, this);
    ask->setObjectName(QStringLiteral("clearHistoryQuestion"));
    ask->addButton(QStringLiteral("Clear History"), QMessageBox::DestructiveRole);
    ask->setDefaultButton(QMessageBox::Cancel);
    ask->setAttribute(Qt::WA_DeleteOnClose);
    connect(ask, &QMessageBox::buttonClicked, this, [this, ask](QAbstractButton* button) {
        if (ask->buttonRole(button) == QMessageBox::DestructiveRole)
            m_history.clear();
    });
    ask->open();
}

} // namespace velmora
