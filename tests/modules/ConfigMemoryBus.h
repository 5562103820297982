// A FakeBus that keeps a module's configuration items: a configuration read
// answers the item's bytes, a configuration write replaces them. Items not in
// `items` are refused ("!" 0x3F); `silent` makes the module answer nothing.
// Other command letters answer as FakeBus does.
#pragma once

#include "FakeBus.h"

#include <map>

namespace KyraxTest {

class ConfigMemoryBus : public FakeBus {
public:
    std::map<int, Bytes> items;
    bool silent = false;

    KyraxLibrary::ModuleCommandReply ReadReply(KyraxLibrary::NetworkConfiguration* config, unsigned char echo,
                                               bool shortHeader) override
    {
        const Bytes& p = sent.back();
        if (silent)
            return {};
        if (p[0] != 'c' && p[0] != 'b')
            return FakeBus::ReadReply(config, echo, shortHeader);
        const int item = p[2] | (p[3] << 8);
        const auto found = items.find(item);
        if (found == items.end())
            return answer({'!', 0x3F});
        if (p[0] == 'b') {
            found->second.assign(p.begin() + 7, p.begin() + 7 + p[6]);
            return answer({'b', 0});
        }
        Bytes a(36, 0);
        a[0] = 'c';
        a[1] = (unsigned char)found->second.size();
        std::copy(found->second.begin(), found->second.end(), a.begin() + 2);
        unsigned sum = 0;
        for (int i = 0; i < 34; ++i)
            sum += a[i];
        const unsigned check = (0x10000 - (sum & 0xFFFF)) & 0xFFFF;
        a[34] = (unsigned char)(check & 0xFF);
        a[35] = (unsigned char)(check >> 8);
        return answer(a);
    }

    // The little-endian bytes of `value`, `size` of them.
    static Bytes le(long long value, int size)
    {
        Bytes out(std::size_t(size), 0);
        for (int i = 0; i < size; ++i)
            out[std::size_t(i)] = (unsigned char)((unsigned long long)value >> (8 * i));
        return out;
    }

private:
    static KyraxLibrary::ModuleCommandReply answer(Bytes data)
    {
        KyraxLibrary::ModuleCommandReply reply;
        reply.Status = 0;
        reply.Data = std::move(data);
        reply.Length = std::uint32_t(reply.Data.size());
        return reply;
    }
};

inline ConfigMemoryBus& installConfigMemoryBus(KyraxLibrary::NetworkConfiguration& config)
{
    auto bus = std::make_unique<ConfigMemoryBus>();
    ConfigMemoryBus& ref = *bus;
    config.Transport = std::move(bus);
    return ref;
}

} // namespace KyraxTest
