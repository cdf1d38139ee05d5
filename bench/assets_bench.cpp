// Serving the embedded client: the perfect-hash lookup alone, and a whole request
// (lookup, Brotli decode, content type) for the entry document and the largest
// entry, which the web view asks for once per launch. The decoded bytes per second
// are set against a plain copy of the same number of bytes in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/assets/asset_table.hpp"

namespace {
using namespace noralux::assets;

const AssetEntry& largest_entry() {
  const auto& entries = embedded_assets().entries;
  return *std::max_element(entries.begin(), entries.end(),
                           [](const auto& a, const auto& b) { return a.size < b.size; });
}

void BM_Lookup(benchmark::State& state) {
  const AssetTable& table = embedded_assets();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(find_asset(table, table.entries[i++ % table.entries.size()].key));
  }
}
BENCHMARK(BM_Lookup);

void BM_ServeEntryDocument(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(serve_asset(embedded_assets(), "/"));
}
BENCHMARK(BM_ServeEntryDocument);

void BM_ServeLargestEntry(benchmark::State& state) {
  const std::string key(largest_entry().key);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto response = serve_asset(embedded_assets(), key);
    bytes = response.value().body.size();
    benchmark::DoNotOptimize(response);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.SetLabel(key);
}
BENCHMARK(BM_ServeLargestEntry)->Unit(benchmark::kMillisecond);

// Peer: copying as many bytes as the largest entry decodes to.
void BM_CopySameBytes(benchmark::State& state) {
  const auto decoded = serve_asset(embedded_assets(), std::string(largest_entry().key));
  const std::vector<std::uint8_t>& source = decoded.value().body;
  for (auto _ : state) {
    std::vector<std::uint8_t> copy(source.size());
    std::memcpy(copy.data(), source.data(), source.size());
    benchmark::DoNotOptimize(copy);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_CopySameBytes)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
