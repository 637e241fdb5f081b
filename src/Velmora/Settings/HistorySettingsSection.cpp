#include "HistorySettingsSection.h"

#include "SettingsStyle.h"

#include "Preferences/AppPreferences.h"
#include "Widgets/SymbolIcon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace velmora {

QString HistorySettingsSection::retentionTitle(int days)
{
    switch (days) {
    case 1:
        return QStringLiteral("1 day");
    case 7:
        return QStringLiteral("1 week");
    case 30:
        return QStringLiteral("1 month");
    case 365:
        return QStringLiteral("1 year");
    default:
        return QStringLiteral("Forever");
    }
}

HistorySettingsSection::HistorySettingsSection(AppPreferences& preferences, const QString& where, QWidget* parent)
    : QWidget(parent)
    , m_preferences(preferences)
{
    setObjectName(QStringLiteral("historySection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(SettingsStyle::sectionTitle(QStringLiteral("History"), Symbol::clockArrowCirclepath, this));

    m_keep = SettingsStyle::toggle(QStringLiteral("Keep history"), Symbol::clockArrowCirclepath,
                                   QStringLiteral("keepHistoryToggle"), this);
    m_keep->setChecked(preferences.keepHistory());
    connect(m_keep, &QCheckBox::toggled, this, [this](bool on) { m_preferences.setKeepHistory(on); });
    column->addWidget(m_keep);

    auto* retentionRow = new QHBoxLayout;
    auto* retentionLabel = new QLabel(QStringLiteral("Keep for"), this);
    m_retention = new QComboBox(this);
    m_retention->setObjectName(QStringLiteral("historyRetention"));
    m_retention->setAccessibleName(QStringLiteral("Keep history for"));
    retentionLabel->setBuddy(m_retention);
    for (const int days : AppPreferences::historyRetentionChoices())
        m_retention->addItem(retentionTitle(days), days);
    m_retention->setCurrentIndex(m_retention->findData(preferences.historyRetentionDays()));
    connect(m_retention, &QComboBox::activated, this,
            [this](int index) { m_preferences.setHistoryRetentionDays(m_retention->itemData(index).toInt()); });
    retentionRow->addWidget(retentionLabel);
    retentionRow->addWidget(m_retention, 1);
    column->addLayout(retentionRow);

    m_keepRecordings = SettingsStyle::toggle(QStringLiteral("Keep recordings"), Symbol::waveform,
                                             QStringLiteral("keepRecordingsToggle"), this);
    m_keepRecordings->setChecked(preferences.keepRecordings());
    connect(m_keepRecordings, &QCheckBox::toggled, this, [this](bool on) { m_preferences.setKeepRecordings(on); });
    column->addWidget(m_keepRecordings);
    column->addWidget(SettingsStyle::caption(
        QStringLiteral("Each dictation's audio stays beside its entry, for as long as the entry."), true, this));

    column->addWidget(new QLabel(QStringLiteral("Never keep dictations into"), this));
    m_excluded = new QListWidget(this);
    m_excluded->setObjectName(QStringLiteral("historyExcluded"));
    m_excluded->setAccessibleName(QStringLiteral("Applications whose dictations are never kept"));
    m_excluded->setMaximumHeight(96);
    column->addWidget(m_excluded);
    auto* removeKey = new QShortcut(QKeySequence::Delete, m_excluded, nullptr, nullptr, Qt::WidgetShortcut);
    connect(removeKey, &QShortcut::activated, this, &HistorySettingsSection::removeApplication);
    auto* addRow = new QHBoxLayout;
    m_newApplication = new QLineEdit(this);
    m_newApplication->setObjectName(QStringLiteral("historyExcludeName"));
    m_newApplication->setPlaceholderText(QStringLiteral("Application name"));
    m_newApplication->setAccessibleName(QStringLiteral("Application to leave out of the history"));
    connect(m_newApplication, &QLineEdit::returnPressed, this, &HistorySettingsSection::addApplication);
    auto* add = new QPushButton(QStringLiteral("Add"), this);
    add->setObjectName(QStringLiteral("historyExcludeAdd"));
    connect(add, &QPushButton::clicked, this, &HistorySettingsSection::addApplication);
    auto* remove = new QPushButton(QStringLiteral("Remove"), this);
    remove->setObjectName(QStringLiteral("historyExcludeRemove"));
    connect(remove, &QPushButton::clicked, this, &HistorySettingsSection::removeApplication);
    addRow->addWidget(m_newApplication, 1);
    addRow->addWidget(add);
    addRow->addWidget(remove);
    column->addLayout(addRow);
    auto* location = SettingsStyle::caption(QStringLiteral("Velmora keeps the history in %1.").arg(where), false, this);
    location->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(location);
    refreshApplications();
}

void HistorySettingsSection::refreshApplications()
{
    m_excluded->clear();
    m_excluded->addItems(m_preferences.historyExcludedApplications());
}

void HistorySettingsSection::addApplication()
{
    const QString name = m_newApplication->text().trimmed();
    QStringList names = m_preferences.historyExcludedApplications();
    if (name.isEmpty() || names.contains(name, Qt::CaseInsensitive))
        return;
    names << name;
    m_preferences.setHistoryExcludedApplications(names);
    m_newApplication->clear();
    refreshApplications();
}

void HistorySettingsSection::removeApplication()
{
    const QListWidgetItem* item = m_excluded->currentItem();
    if (!item)
        return;
    QStringList names = m_preferences.historyExcludedApplications();
    names.removeAll(item->text());
    const int row = m_excluded->currentRow();
    m_preferences.setHistoryExcludedApplications(names);
    refreshApplications();
    m_excluded->setCurrentRow(std::min(row, m_excluded->count() - 1));
}

} // namespace velmora
