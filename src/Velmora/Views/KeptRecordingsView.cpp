#include "KeptRecordingsView.h"

#include "Dictation/DictationController.h"
#include "Dictation/KeptRecording.h"
#include "Widgets/MessageBanner.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

KeptRecordingsView::KeptRecordingsView(DictationController& controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("keptRecordings"));
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(6);
    connect(&controller, &DictationController::keptRecordingsChanged, this, &KeptRecordingsView::refresh);
    refresh();
}

void KeptRecordingsView::refresh()
{
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        // Its button may be what is being clicked: the row goes once that returns.
        if (QWidget* row = item->widget()) {
            row->hide();
            row->setParent(nullptr);
            row->deleteLater();
        }
        delete item;
    }
    const QList<KeptRecording> kept = m_controller.keptRecordings();
    setVisible(!kept.isEmpty());
    const QDate today = QDate::currentDate();
    for (qsizetype i = kept.size() - 1; i >= 0 && i >= kept.size() - shown; --i) {
        const KeptRecording& recording = kept[i];
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto* text = new MessageBanner(MessageBanner::Style::warning, row);
        text->setMessage(recording.offer(today));
        line->addWidget(text, 1);
        auto* again = new QPushButton(recording.actionTitle(), row);
        again->setObjectName(QStringLiteral("transcribeKept"));
        again->setAccessibleDescription(recording.offer(today));
        auto* discard = new QPushButton(QStringLiteral("Discard"), row);
        discard->setObjectName(QStringLiteral("discardKept"));
        discard->setAccessibleDescription(recording.offer(today));
        line->addWidget(again, 0, Qt::AlignVCenter);
        line->addWidget(discard, 0, Qt::AlignVCenter);
        const QString audio = recording.audioPath;
        connect(again, &QPushButton::clicked, this, [this, audio] {
            m_controller.transcribeKept(audio, DictationActivationSource::popoverRecordButton());
        });
        connect(discard, &QPushButton::clicked, this, [this, audio] { m_controller.discardKept(audio); });
        m_rows->addWidget(row);
    }
}

} // namespace velmora
