// The history with 100,000 dictations: opening the file, a search as the user types
// (median and worst over words from common to rare), one insert, and the memory the
// open history adds to the process.
//   HistoryBenchmarks [--history=<file to make or reuse>] [Google Benchmark options]
#include "History/HistoryDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

using namespace velmora;

namespace {

constexpr int entries = 100000;
QString historyFile;

const QStringList dictionary{"report", "meeting",  "friday",   "budget",  "customer", "release", "invoice", "design",
                             "train",  "landlord", "heating",  "numbers", "quarter",  "project", "deadline", "doctor",
                             "school", "garden",   "birthday", "flight",  "hotel",    "weather", "kitchen", "bicycle"};

qint64 residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6));
    return 0;
}

// A year and more of dictations, about 40 words each, and one rare word in a few of them.
void makeHistory(const QString& path)
{
    if (QFileInfo(path).size() > 0)
        return;
    HistoryDatabase database(path);
    if (!std::holds_alternative<HistoryDatabase::Opened>(database.open()))
        std::abort();
    QRandomGenerator random(7);
    const QDateTime start = QDateTime::currentDateTime().addDays(-400);
    QSqlDatabase::database(QSqlDatabase::connectionNames().constFirst()).transaction();
    for (int i = 0; i < entries; ++i) {
        HistoryEntry entry;
        entry.when = start.addSecs(qint64(i) * 345);
        entry.seconds = 5 + random.bounded(60);
        entry.mode = "batch";
        entry.trigger = "globalHotKey";
        entry.application = "Gedit";
        QStringList words;
        for (int w = 0; w < 40; ++w)
            words << dictionary[random.bounded(dictionary.size())] + QString::number(random.bounded(50));
        if (i % 20000 == 0)
            words << "zeppelin";
        entry.text = words.join(' ');
        entry.outcome = HistoryEntry::Outcome::inserted;
        entry.model = "ggml-large-v3-turbo-q5_0.bin";
        entry.language = "en";
        (void)database.insert(entry);
    }
    QSqlDatabase::database(QSqlDatabase::connectionNames().constFirst()).commit();
}

void Open100k(benchmark::State& state)
{
    for (auto _ : state) {
        HistoryDatabase database(historyFile);
        const auto opened = database.open();
        benchmark::DoNotOptimize(opened);
    }
}
BENCHMARK(Open100k)->Unit(benchmark::kMillisecond)->Iterations(10);

// What a history view's search costs as the user types: each word, prefix and whole,
// from one in every entry to one in a handful.
void Search100k(benchmark::State& state)
{
    HistoryDatabase database(historyFile);
    (void)database.open();
    QStringList queries;
    for (const QString& word : dictionary)
        queries << word.left(3) << word << word + "7";
    queries << "zeppelin" << "zepp" << "report meeting" << "nothingsaidlikethis";
    std::vector<double> times;
    for (auto _ : state) {
        for (const QString& query : queries) {
            QElapsedTimer timer;
            timer.start();
            const auto found = database.search(query, 200);
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
            benchmark::DoNotOptimize(found);
        }
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["worst_ms"] = times.back();
    state.counters["queries"] = double(times.size());
}
BENCHMARK(Search100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void Insert100k(benchmark::State& state)
{
    HistoryDatabase database(historyFile);
    (void)database.open();
    HistoryEntry entry;
    entry.when = QDateTime::currentDateTime();
    entry.text = "One more dictation for the benchmark, about as long as a sentence said at once.";
    std::vector<qint64> added;
    for (auto _ : state) {
        const auto id = database.insert(entry);
        if (const auto* made = std::get_if<qint64>(&id))
            added.push_back(*made);
    }
    for (const qint64 id : added)
        (void)database.remove(id);
}
BENCHMARK(Insert100k)->Unit(benchmark::kMillisecond)->Iterations(100);

void MemoryOf100k(benchmark::State& state)
{
    for (auto _ : state) {
        const qint64 before = residentKilobytes();
        HistoryDatabase database(historyFile);
        (void)database.open();
        (void)database.search({}, 200);
        (void)database.search("report", 200);
        state.counters["rss_added_kib"] = double(residentKilobytes() - before);
    }
}
BENCHMARK(MemoryOf100k)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    historyFile = dir.path() + "/history.sqlite3";
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--history=", 0) == 0)
            historyFile = QString::fromStdString(argument.substr(10));
        else
            rest.push_back(argv[i]);
    }
    int count = int(rest.size());
    QElapsedTimer made;
    made.start();
    makeHistory(historyFile);
    std::printf("history of %d entries: %s, %.1f MB (ready in %.1f s)\n", entries, qPrintable(historyFile),
                double(QFileInfo(historyFile).size()) / 1e6, double(made.elapsed()) / 1000);
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
