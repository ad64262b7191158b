#include "Shard.h"

#include <algorithm>
#include <string>

#include "block/Export.h"

namespace korvale::convert {

std::vector<bool> InputsOfShard(const std::vector<Input>& inputs, const Shard& part)
{
    std::vector<std::string> names;
    for (const Input& input : inputs) names.push_back(block::OutputName(input.Name, ""));
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    const auto groups = static_cast<long long>(sorted.size());
    std::vector<bool> mine(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const auto g = std::lower_bound(sorted.begin(), sorted.end(), names[i]) - sorted.begin();
        // NAME g of G falls to part floor(g N / G) + 1: N runs of G / N names, give or take one.
        mine[i] = g * part.N / groups + 1 == part.K;
    }
    return mine;
}

}  // namespace korvale::convert
