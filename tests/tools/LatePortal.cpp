// The desktop portal as D-Bus activation starts it right after login: it owns its
// name only after the given milliseconds, then serves until it is ended.
#include "PortalStandIn.h"

#include <QCoreApplication>

#include <thread>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int startingMs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(startingMs));
    velmora::test::PortalStandIn portal;
    if (!portal.isServing())
        return 1;
    return application.exec();
}
