// The standard codec on typical player messages, and one call through the
// messenger and back.
#include "engine/method_channel.h"
#include "engine/standard_codec.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace engine;

namespace {

// A short message: a list of one integer and one double.
Value propertyChange()
{
    return ValueList{7, 1234.5678};
}

Value eventMap()
{
    return ValueMap{{"type", "event"},
                    {"name", "log-message"},
                    {"data",
                     ValueMap{{"prefix", "ffmpeg/demuxer"},
                              {"level", "warn"},
                              {"text", "matroska: unknown element 0x55B0 at position 1048576\n"}}}};
}

// The four kinds take turns, 50 members each. Member 4 is the integer 4000012, member 5 a string,
// member 6 the double 3.0, and member 7 a boolean. The booleans split evenly: 3 gives true, 7
// gives false.
Value map200()
{
    ValueMap map;
    for (int i = 0; i < 200; ++i) {
        const QString key = QStringLiteral("member%1").arg(i);
        switch (i % 4) {
        case 0:
            map.insert(key, Value(qint64(i) * 1000003));
            break;
        case 1:
            map.insert(key, QStringLiteral("value number %1").arg(i));
            break;
        case 2:
            map.insert(key, i * 0.5);
            break;
        default:
            map.insert(key, i % 8 == 3);
            break;
        }
    }
    return map;
}

// Adds up the encoded sizes so that the library can report bytes per second. Handing over the data
// pointer keeps the compiler from dropping the unused result.
void encode(benchmark::State &state, const Value &value)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        QByteArray out = StandardMessageCodec::encode(value);
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(bytes);
}

// The message is encoded once, before the loop. Each decoded value is destroyed within its
// iteration, so releasing it is part of the time.
void decode(benchmark::State &state, const Value &value)
{
    const QByteArray message = StandardMessageCodec::encode(value);
    for (auto _ : state) {
        Value v = StandardMessageCodec::decode(message);
        benchmark::DoNotOptimize(&v);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * message.size());
}

// BENCHMARK takes a function of the state alone, so these wrappers bind the message. It is built
// as an argument, before the timed loop starts.
void BM_EncodePropertyChange(benchmark::State &s)
{
    encode(s, propertyChange());
}
void BM_DecodePropertyChange(benchmark::State &s)
{
    decode(s, propertyChange());
}
void BM_EncodeEventMap(benchmark::State &s)
{
    encode(s, eventMap());
}
void BM_DecodeEventMap(benchmark::State &s)
{
    decode(s, eventMap());
}
void BM_EncodeMap200(benchmark::State &s)
{
    encode(s, map200());
}
void BM_DecodeMap200(benchmark::State &s)
{
    decode(s, map200());
}
BENCHMARK(BM_EncodePropertyChange);
BENCHMARK(BM_DecodePropertyChange);
BENCHMARK(BM_EncodeEventMap);
BENCHMARK(BM_DecodeEventMap);
BENCHMARK(BM_EncodeMap200);
BENCHMARK(BM_DecodeMap200);

// A method call from the app end to a handler on the platform end and its reply
// back: encode, two queued hand-overs through the event loop, decode.
void BM_MethodChannelRoundTrip(benchmark::State &state)
{
    MessengerPair pair;
    // This channel object is a temporary, gone after the statement, so the handler has to live on
    // in the messenger. The caller below must use the same name to reach it.
    MethodChannel(QStringLiteral("com.quilby/mpv_player"), pair.platform())
            .setMethodCallHandler([](const MethodCall &call, std::unique_ptr<MethodResult> result) {
                result->success(call.arguments["value"]);
            });
    const MethodChannel caller(QStringLiteral("com.quilby/mpv_player"), pair.app());
    const Value args = ValueMap{{"name", "pause"}, {"value", "yes"}};
    for (auto _ : state) {
        bool done = false;
        caller.invoke(QStringLiteral("setProperty"), args, [&](const MethodResponse &r) {
            done = true;
            benchmark::DoNotOptimize(&r);
        });
        // The callback writes to a local of this iteration, so the iteration must not end before
        // the reply. processEvents() returns at once when nothing is queued, so the wait spins and
        // adds no sleep.
        while (!done)
            QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_MethodChannelRoundTrip);

} // namespace

int main(int argc, char **argv)
{
    // Must exist before the benchmarks run, because the round trip is delivered through its event
    // loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
