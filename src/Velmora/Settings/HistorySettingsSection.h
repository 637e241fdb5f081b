#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;

namespace velmora {

class AppPreferences;

// Whether dictations are kept, for how long, with their audio or not, and the
// applications whose dictations are never kept. Each change is kept at once.
class HistorySettingsSection : public QWidget {
    Q_OBJECT
public:
    // `where`: the history file, shown so the user can find it.
    HistorySettingsSection(AppPreferences& preferences, const QString& where, QWidget* parent = nullptr);

    static QString retentionTitle(int days);

private:
    void addApplication();
    void removeApplication();
    void refreshApplications();

    AppPreferences& m_preferences;
    QCheckBox* m_keep;
    QComboBox* m_retention;
    QCheckBox* m_keepRecordings;
    QListWidget* m_excluded;
    QLineEdit* m_newApplication;
};

} // namespace velmora
