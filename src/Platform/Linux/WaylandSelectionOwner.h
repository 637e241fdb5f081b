#pragma once

#include "FileDescriptor.h"

#include "Platform/SelectionOwner.h"

#include <QHash>
#include <QMutex>

#include <atomic>
#include <memory>
#include <thread>

class QSocketNotifier;
struct wl_event_queue;
struct wl_proxy;

namespace velmora::platform {

class WaylandDataControlConnection;

// The clipboard and primary selection of a Wayland session, owned through data
// control from the main thread. Requests for the data are heard on a thread of
// their own and written from a pool thread: a Qt program gives up on a paste
// after one second, and Velmora's main thread may be busy for longer right
// after a dictation; a slow reader stalls nobody. What it still owns when it
// goes is handed to wl-copy, so the user's clipboard outlives Velmora.
class WaylandSelectionOwner : public SelectionOwner {
    Q_OBJECT
public:
    explicit WaylandSelectionOwner(QObject* parent = nullptr);
    ~WaylandSelectionOwner() override;

    bool isAvailable() const override { return m_connection != nullptr; }
    void own(Selection selection, std::vector<SelectionFormat> formats) override;

private:
    struct Source {
        Selection selection;
        std::vector<SelectionFormat> formats;
    };
    void readEvents();
    void handOver();
    void serve();
    void stopServing();
    void send(wl_proxy* source, const char* mimeType, int fd);
    void cancelled(wl_proxy* source);

    std::unique_ptr<WaylandDataControlConnection> m_connection;
    QSocketNotifier* m_notifier = nullptr;
    wl_event_queue* m_servingQueue = nullptr; // our sources' events, heard by m_server
    FileDescriptor m_stopServing;
    std::thread m_server;
    std::atomic<bool> m_wakePending = false;
    QMutex m_lock; // guards m_sources and m_current, which m_server reads and changes
    QHash<wl_proxy*, Source> m_sources;
    QHash<int, wl_proxy*> m_current; // the source now on each selection, while it is ours
    // Our own changes come back as selection events; these are not news.
    QHash<int, int> m_echoes;
};

} // namespace velmora::platform
