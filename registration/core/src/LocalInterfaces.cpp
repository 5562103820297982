/*
 * Lists this machine's IPv4 addresses from getifaddrs, one entry per address, so an interface with
 * several IPv4 addresses appears several times; nonLoopbackInterfaces filters the same list.
 */
#include "kyraxregistration/LocalInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace KyraxRegistration {

std::vector<LocalInterface> localInterfaces()
{
    std::vector<LocalInterface> interfaces;
    ifaddrs* list = nullptr;
    // On failure the list is empty, so callers that loop over interfaces send nothing.
    if (::getifaddrs(&list) != 0)
        return interfaces;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        LocalInterface interface;
        interface.name = entry->ifa_name ? entry->ifa_name : "";
        interface.address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        // The netmask stays 0 when the entry has none.
        if (entry->ifa_netmask)
            interface.netmask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
        interface.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        interfaces.push_back(interface);
    }
    ::freeifaddrs(list);
    return interfaces;
}

std::vector<LocalInterface> nonLoopbackInterfaces()
{
    std::vector<LocalInterface> chosen;
    for (const LocalInterface& interface : localInterfaces())
        if (!interface.loopback)
            chosen.push_back(interface);
    return chosen;
}

} // namespace KyraxRegistration
