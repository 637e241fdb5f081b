#include "ModelSettingsSection.h"

#include "SettingsStyle.h"

#include "Dictation/DictationController.h"
#include "Engine/ModelSpeedEstimate.h"
#include "Engine/SpeedRecord.h"
#include "Model/ModelCatalogueDownloads.h"
#include "Widgets/ModelDownloadPresentation.h"
#include "Widgets/ModelDownloadStatusSection.h"
#include "Widgets/SymbolIcon.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace velmora {

ModelSettingsSection::ModelSettingsSection(DictationController& controller, WhisperModelManager& models,
                                           PinnedWhisperModel model, Discover discover, SpeedRecord* speed,
                                           ModelCatalogueDownloads* catalogue, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_discover(std::move(discover))
    , m_speed(speed)
    , m_catalogue(catalogue)
{
    setObjectName(QStringLiteral("modelSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(SettingsStyle::sectionTitle(QStringLiteral("Model"), Symbol::brain, this));
    m_rowColumn = new QVBoxLayout;
    m_rowColumn->setSpacing(2);
    column->addLayout(m_rowColumn);
    m_speedLine = SettingsStyle::caption(QString(), false, this);
    m_speedLine->setObjectName(QStringLiteral("modelSpeed"));
    column->addWidget(m_speedLine);
    if (m_catalogue) {
        for (const CatalogueModel& offered : m_catalogue->models())
            if (offered.pinned != model)
                m_catalogueEntries.append({offered, nullptr, nullptr});
        buildCatalogue(column);
    }
    m_add = new QPushButton(QStringLiteral("Add model…"), this);
    m_add->setObjectName(QStringLiteral("addModelButton"));
    m_add->setFlat(true);
    m_add->setIcon(SymbolIcon::icon(Symbol::plusCircle, palette().color(QPalette::Highlight)));
    m_add->setFont(SettingsStyle::font(font(), 12));
    m_add->setAccessibleName(QStringLiteral("Add model…"));
    m_add->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    column->addWidget(m_add, 0, Qt::AlignLeft);
    column->addWidget(new ModelDownloadStatusSection(models, std::move(model), this));

    connect(m_add, &QPushButton::clicked, this, [this] { openModelChooser(); });
    if (m_speed)
        connect(m_speed, &SpeedRecord::changed, this, &ModelSettingsSection::refresh);
    if (m_catalogue)
        connect(m_catalogue, &ModelCatalogueDownloads::changed, this, [this] {
            // A download that ended put a file in the folder, a removal took one away.
            discoverModels();
            refreshCatalogue();
        });
    connect(&m_controller.engine(), &EngineSettings::modelPathChanged, this, &ModelSettingsSection::refresh);
    connect(&m_controller, &DictationController::isRecordingChanged, this, &ModelSettingsSection::refresh);
    connect(&m_controller, &DictationController::isTranscribingChanged, this, &ModelSettingsSection::refresh);
    discoverModels();
    refresh();
}

ModelSettingsSection::~ModelSettingsSection()
{
    // The chooser belongs to the popover window; it goes with the section that opened it.
    delete m_chooser;
}

void ModelSettingsSection::discoverModels()
{
    const quint64 discovery = ++m_discovery;
    auto* watcher = new QFutureWatcher<QList<DiscoveredModel>>(this);
    connect(watcher, &QFutureWatcher<QList<DiscoveredModel>>::finished, this, [this, watcher, discovery] {
        watcher->deleteLater();
        if (discovery != m_discovery)
            return; // a newer look at the folder is on its way
        m_available = DiscoveredModel::includingChosen(watcher->result(), m_chosenPath);
        rebuildRows();
        emit modelsDiscovered();
    });
    watcher->setFuture(QtConcurrent::run([discover = m_discover, path = m_controller.engine().managedModelPath()] {
        return discover(path);
    }));
}

void ModelSettingsSection::rebuildRows()
{
    qDeleteAll(m_rowButtons);
    m_rowButtons.clear();
    for (const DiscoveredModel& model : std::as_const(m_available)) {
        auto* row = new QToolButton(this);
        row->setObjectName(QStringLiteral("modelRow"));
        row->setText(model.displayName);
        row->setProperty("modelPath", model.path);
        row->setCheckable(true);
        row->setAutoRaise(true);
        row->setFocusPolicy(Qt::StrongFocus);
        row->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->setFont(SettingsStyle::font(font(), 12));
        row->setToolTip(model.path);
        row->setAccessibleName(model.isDefault ? model.displayName + QStringLiteral(", default") : model.displayName);
        row->setStyleSheet(QStringLiteral("QToolButton { text-align: left; padding: 3px 4px; border-radius: 5px; }"
                                          "QToolButton:checked { background: transparent; }"
                                          "QToolButton:hover, QToolButton:focus { background: rgba(127,127,127,40); }"));
        if (model.isDefault) {
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 6, 0);
            layout->addStretch(1);
            auto* tag = new QLabel(QStringLiteral("default"), row);
            tag->setObjectName(QStringLiteral("defaultModelTag"));
            tag->setFont(SettingsStyle::font(font(), 10, QFont::Medium));
            tag->setStyleSheet(QStringLiteral("color: %1; background: rgba(127,127,127,40); border-radius: 4px;"
                                              " padding: 1px 5px;")
                                   .arg(SettingsStyle::secondary(palette()).name(QColor::HexArgb)));
            tag->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(tag);
        }
        const QString path = model.path;
        connect(row, &QToolButton::clicked, this, [this, path] {
            m_controller.engine().setModelPath(path);
            refresh(); // a click on the chosen row must not untick it
        });
        m_rowColumn->addWidget(row);
        m_rowButtons.append(row);
    }
    SettingsStyle::placeBeforeInTabOrder({m_rowButtons.begin(), m_rowButtons.end()}, m_add);
    refresh();
}

void ModelSettingsSection::refresh()
{
    const bool busy = m_controller.isRecording() || m_controller.isTranscribing();
    const QString current = m_controller.engine().modelPath().trimmed();
    const QColor accent = palette().color(QPalette::Highlight);
    const QColor secondary = SettingsStyle::secondary(palette());
    for (QToolButton* row : std::as_const(m_rowButtons)) {
        const bool chosen = row->property("modelPath").toString() == current;
        row->setChecked(chosen);
        row->setIcon(chosen ? SymbolIcon::fallback(Symbol::checkmarkCircleFill, accent)
                            : SymbolIcon::fallback(Symbol::circle, secondary));
        row->setEnabled(!busy);
    }
    m_add->setEnabled(!busy);
    const QString speed = speedText();
    m_speedLine->setText(speed);
    m_speedLine->setVisible(!speed.isEmpty());
    refreshCatalogue();
}

void ModelSettingsSection::buildCatalogue(QVBoxLayout* column)
{
    auto* title = new QLabel(QStringLiteral("More models"), this);
    title->setObjectName(QStringLiteral("catalogueTitle"));
    title->setFont(SettingsStyle::font(font(), 11, QFont::Medium));
    title->setContentsMargins(0, 6, 0, 0);
    column->addWidget(title);
    for (CatalogueEntry& entry : m_catalogueEntries) {
        auto* row = new QHBoxLayout;
        entry.line = new QLabel(this);
        entry.line->setObjectName(QStringLiteral("catalogueModel"));
        entry.line->setWordWrap(true);
        entry.line->setFont(SettingsStyle::font(font(), 11));
        row->addWidget(entry.line, 1);
        entry.action = new QPushButton(this);
        entry.action->setObjectName(QStringLiteral("catalogueAction"));
        entry.action->setFont(SettingsStyle::font(font(), 11));
        row->addWidget(entry.action, 0, Qt::AlignRight);
        column->addLayout(row);
        const CatalogueModel model = entry.model;
        connect(entry.action, &QPushButton::clicked, this, [this, model] {
            const WhisperModelState* state = m_catalogue->state(model);
            const bool installed = isInstalled(model);
            if (state && (state->kind == WhisperModelState::Kind::downloading || state->kind == WhisperModelState::Kind::verifying))
                return m_catalogue->cancel(model);
            if (!installed)
                return m_catalogue->download(model);
            // The chosen one goes back to the default before its file goes.
            if (m_controller.engine().modelPath() == m_catalogue->pathOf(model))
                m_controller.engine().setModelPath(m_controller.engine().managedModelPath());
            for (CatalogueEntry& entry : m_catalogueEntries)
                if (entry.model == model)
                    entry.action->setEnabled(false);
            m_catalogue->remove(model);
        });
    }
}

bool ModelSettingsSection::isInstalled(const CatalogueModel& model) const
{
    const QString path = m_catalogue->pathOf(model);
    return std::any_of(m_available.cbegin(), m_available.cend(), [&](const DiscoveredModel& found) { return found.path == path; });
}

QStringList ModelSettingsSection::catalogueLines() const
{
    QStringList lines;
    for (const CatalogueEntry& entry : m_catalogueEntries)
        lines << entry.line->text();
    return lines;
}

QString ModelSettingsSection::sizeText(const PinnedWhisperModel& model)
{
    // A size the table rounds is not given to a tenth.
    const qint64 bytes = model.expectedByteCount();
    if (model.hasExactSize() || bytes >= 1'000'000'000)
        return ModelDownloadPresentation::fileSize(bytes);
    return QStringLiteral("%1 MB").arg(qRound64(double(bytes) / 1e6));
}

void ModelSettingsSection::refreshCatalogue()
{
    if (!m_catalogue)
        return;
    const bool busy = m_controller.isRecording() || m_controller.isTranscribing();
    const QList<RunFigures> runs = m_speed ? m_speed->runs() : QList<RunFigures>();
    for (CatalogueEntry& entry : m_catalogueEntries) {
        const CatalogueModel& model = entry.model;
        const bool installed = isInstalled(model);
        const WhisperModelState* state = m_catalogue->state(model);
        const auto kind = state ? state->kind : WhisperModelState::Kind::missing;
        QStringList parts{model.name, sizeText(model.pinned), model.languages()};
        QString action = installed ? QStringLiteral("Remove") : QStringLiteral("Download");
        if (kind == WhisperModelState::Kind::downloading) {
            parts = {model.name, QStringLiteral("downloading, %1 of %2")
                                     .arg(ModelDownloadPresentation::fileSize(state->receivedBytes), ModelDownloadPresentation::fileSize(state->totalBytes))};
            action = QStringLiteral("Cancel");
        } else if (kind == WhisperModelState::Kind::verifying) {
            parts = {model.name, QStringLiteral("checking the download")};
            action = QStringLiteral("Cancel");
        } else if (kind == WhisperModelState::Kind::failed && !installed) {
            parts << state->message;
        } else if (const auto speed = ModelSpeedEstimate::of(model, runs)) {
            parts << SpeedRecord::describe(speed->realTimeFactor).replace(QLatin1String("on this computer"), QLatin1String("here"))
                         + (speed->measured ? QString() : QStringLiteral(" (estimated)"));
        }
        entry.line->setText(parts.join(QStringLiteral(" · ")));
        entry.action->setText(action);
        entry.action->setAccessibleName(action + QLatin1Char(' ') + model.name);
        // A model may be in use by the dictation running now.
        entry.action->setEnabled(!(busy && installed && action == QLatin1String("Remove")));
    }
}

QString ModelSettingsSection::speedText() const
{
    const QString current = m_controller.engine().modelPath().trimmed();
    const auto factor = m_speed ? m_speed->realTimeFactor(QFileInfo(current).fileName()) : std::nullopt;
    if (!factor)
        return {};
    return DiscoveredModel::displayNameOf(current) + QStringLiteral(": ") + SpeedRecord::describe(*factor);
}

QFileDialog* ModelSettingsSection::openModelChooser()
{
    if (m_chooser) {
        m_chooser->raise();
        m_chooser->activateWindow();
        return m_chooser;
    }
    const QString current = m_controller.engine().modelPath().trimmed();
    auto* chooser = new QFileDialog(window(), QStringLiteral("Select Whisper Model"),
                                    current.isEmpty() ? QString() : QFileInfo(current).absolutePath());
    chooser->setObjectName(QStringLiteral("modelChooser"));
    chooser->setOption(QFileDialog::DontUseNativeDialog);
    chooser->setFileMode(QFileDialog::ExistingFile);
    chooser->setAcceptMode(QFileDialog::AcceptOpen);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    connect(chooser, &QFileDialog::fileSelected, this, &ModelSettingsSection::chooseModelFile);
    m_chooser = chooser;
    chooser->open();
    return chooser;
}

void ModelSettingsSection::chooseModelFile(const QString& path)
{
    if (path.isEmpty())
        return;
    m_chosenPath = path;
    m_controller.engine().setModelPath(path);
    m_available = DiscoveredModel::includingChosen(m_available, path);
    rebuildRows();
    discoverModels(); // the folder may hold files it did not hold before
}

} // namespace velmora
