// Hot paths of the text helpers: every client message is read with
// ReadJsonObject and every answer built with JsonObject/JsonQuote; amounts
// are formatted and parsed all through the table traffic.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/helpers/amount.h"
#include "core/helpers/json.h"

namespace {

// A typical client message of about 300 bytes.
const std::string kMessage =
    R"j({"Response":"Chat","ID":"5F3A9C1E7B2D4A60","PNum":1234,"Type":"R","Table":"Holdem 1",)j"
    R"j("Text":"nice hand! \"lucky\" river though\/ gg wp all","Seat":5,"Amount":12.50,)j"
    R"j("Cards":[12,34,51],"Lang":"0","Tag":"lobby","Client":"Mozilla/5.0 (X11; Linux x86_64)",)j"
    R"j("Sound":"Yes","Time":"2024-07-15 12:30:45"})j";

// Parses the same message every iteration; throughput is reported in bytes of input.
void BM_ReadJsonObject(benchmark::State& state) {
  for (auto _ : state) {
    vl::TNameValues nv = vl::ReadJsonObject(kMessage);
    benchmark::DoNotOptimize(nv);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMessage.size()));
}
BENCHMARK(BM_ReadJsonObject);

void BM_BuildJsonObject(benchmark::State& state) {
  // Parsed once before timing, only to supply the Text value, which holds escaped quotes and a
  // slash.
  const vl::TNameValues source = vl::ReadJsonObject(kMessage);
  std::size_t bytes = 0;
  for (auto _ : state) {
    vl::TNameValues nv;
    // Room for the 14 fields added below.
    nv.reserve(16);
    nv.Add("Response", vl::JsonQuote("Chat"));
    nv.Add("ID", vl::JsonQuote("5F3A9C1E7B2D4A60"));
    // Numbers and the card array go in as raw JSON text, while string values are quoted with
    // JsonQuote first.
    nv.Add("PNum", "1234");
    nv.Add("Type", vl::JsonQuote("R"));
    nv.Add("Table", vl::JsonQuote("Holdem 1"));
    nv.Add("Text", vl::JsonQuote(source.Value("Text")));
    nv.Add("Seat", "5");
    nv.Add("Amount", vl::FormatAmount(125'000));
    nv.Add("Cards", "[12,34,51]");
    nv.Add("Lang", vl::JsonQuote("0"));
    nv.Add("Tag", vl::JsonQuote("lobby"));
    nv.Add("Client", vl::JsonQuote("Mozilla/5.0 (X11; Linux x86_64)"));
    nv.Add("Sound", vl::JsonQuote("Yes"));
    nv.Add("Time", vl::JsonQuote("2024-07-15 12:30:45"));
    std::string text = vl::JsonObject(nv);
    bytes += text.size();
    benchmark::DoNotOptimize(text);
  }
  // Counts the actual size of each built object rather than a fixed length.
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_BuildJsonObject);

void BM_JsonQuote(benchmark::State& state) {
  // Holds double quotes and a newline, both of which JSON requires escaped.
  const std::string text = "nice hand! \"lucky\" river though/ gg wp all\n";
  for (auto _ : state) {
    std::string q = vl::JsonQuote(text);
    benchmark::DoNotOptimize(q);
  }
}
BENCHMARK(BM_JsonQuote);

// Zero, a negative, small and very large values, so formatting is timed over a spread of sizes and
// signs.
const std::vector<vl::TAmount> kAmounts = {0, 125'000, 15'005'000, -30'000, 9'999'900,
                                           1'234'567'890'000, 100, 50'000'000};

void BM_FormatAmount(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    // Cycles through the eight amounts by i modulo the list size.
    std::string s = vl::FormatAmount(kAmounts[i++ % kAmounts.size()]);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_FormatAmount);

void BM_ParseAmount(benchmark::State& state) {
  // Texts with and without decimals, a negative, and 12.346 with three decimal places.
  const std::vector<std::string> texts = {"0", "12.50", "1500.50", "-3", "999.99",
                                          "123456789", "0.01", "5000", "12.346"};
  std::size_t i = 0;
  for (auto _ : state) {
    // Cycles through the nine texts the same way.
    benchmark::DoNotOptimize(vl::ParseAmount(texts[i++ % texts.size()], -1));
  }
}
BENCHMARK(BM_ParseAmount);

}  // namespace
