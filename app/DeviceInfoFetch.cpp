#include "app/DeviceInfoFetch.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "onvif/DeviceClient.h"

DeviceInfoFetch::~DeviceInfoFetch() {
    for (Worker& worker : m_workers)
        if (worker.thread.joinable())
            worker.thread.join();
}

void DeviceInfoFetch::Start(Source source, onvif::DeviceUrl url, Poster post, Deliver deliver) {
    // Reads that have ended have posted their result already: their threads join at once.
    std::erase_if(m_workers, [](Worker& worker) {
        if (!worker.done->load())
            return false;
        worker.thread.join();
        return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
        std::jthread thread([source = std::move(source), url = std::move(url), post = std::move(post),
                             deliver = std::move(deliver), done] {
            std::optional<onvif::DeviceInformation> info = source(url);
            post([deliver, info = std::move(info)] { deliver(info); });
            done->store(true);
        });
        m_workers.push_back({std::move(thread), std::move(done)});
    } catch (const std::system_error&) {
        // No thread: the dialog keeps what discovery told.
    }
}

std::optional<onvif::DeviceInformation> DeviceInfoFetch::ReadWithoutLogin(const onvif::DeviceUrl& url) {
    onvif::DeviceClient client(url.address, url, std::nullopt);
    return client.GetDeviceInformation().value;
}
