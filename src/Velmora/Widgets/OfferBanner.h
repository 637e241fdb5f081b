#pragma once

#include <QWidget>

class QPushButton;

namespace velmora {

class MessageBanner;

// A plain question in the popover with its two answers, the yes last.
class OfferBanner : public QWidget {
    Q_OBJECT
public:
    explicit OfferBanner(QWidget* parent = nullptr);

    void setOffer(const QString& message, const QString& accept, const QString& decline);
    QString message() const;
    QPushButton* acceptButton() const { return m_accept; }
    QPushButton* declineButton() const { return m_decline; }

signals:
    void accepted();
    void declined();

private:
    MessageBanner* m_banner;
    QPushButton* m_accept;
    QPushButton* m_decline;
};

} // namespace velmora
