#include "OfferBanner.h"

#include "MessageBanner.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

OfferBanner::OfferBanner(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_banner = new MessageBanner(MessageBanner::Style::warning, this);
    column->addWidget(m_banner);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_decline = new QPushButton(this);
    m_decline->setObjectName(QStringLiteral("offerDecline"));
    m_accept = new QPushButton(this);
    m_accept->setObjectName(QStringLiteral("offerAccept"));
    buttons->addWidget(m_decline);
    buttons->addWidget(m_accept);
    column->addLayout(buttons);
    connect(m_accept, &QPushButton::clicked, this, &OfferBanner::accepted);
    connect(m_decline, &QPushButton::clicked, this, &OfferBanner::declined);
}

void OfferBanner::setOffer(const QString& message, const QString& accept, const QString& decline)
{
    m_banner->setMessage(message);
    m_accept->setText(accept);
    m_decline->setText(decline);
}

QString OfferBanner::message() const
{
    return m_banner->message();
}

} // namespace velmora
