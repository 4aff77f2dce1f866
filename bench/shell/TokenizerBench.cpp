// Tokeniser throughput: writes a 1 MB TSX file and a 1 MB Markdown file
// (when asked) and times whole-text passes over them, best of several runs.
//   shell_tokenizer_bench <dir>          write <dir>/sample.tsx and sample.md, then time them
#include "editor/SourceCodeTokenizer.h"

#include <QFile>
#include <QString>

#include <chrono>
#include <cstdio>

using namespace Quenlark;

namespace {

// Builds two large texts by repeating short samples, saves them, and hands the in-memory copies to
// syntaxSpans, so file reading is never part of a timing. Both files are written before either
// language is timed, and a failed write ends the run with exit code 1. The two timings share one
// span count, so each result is printed before the next call overwrites it.
constexpr const char *tsxPiece = R"TSX(import { useState, useEffect } from "react";
import type { Workflow, RunSummary } from "./models";

/* A card that lists the runs of one workflow and refreshes them. */
export function RunList({ workflow, limit = 20 }: { workflow: Workflow; limit?: number }) {
  const [runs, setRuns] = useState<RunSummary[]>([]);
  useEffect(() => {
    // Poll every five seconds while mounted.
    const timer = setInterval(async () => setRuns(await workflow.client.listRuns(limit)), 5_000);
    return () => clearInterval(timer);
  }, [workflow, limit]);
  return (
    <section className="run-list" data-count={runs.length}>
      <Header title={`Runs of ${workflow.name}`} onRefresh={() => workflow.refresh()} />
      {runs.map((run) => <RunRow key={run.runId} run={run} progress={run.progress * 100} {...props} />)}
    </section>
  );
}

)TSX";

constexpr const char *markdownPiece = R"MD(## Reviewing a run

Open the **Runs** screen, pick a run and press `Enter`; see [the guide](https://example.com/guide) for more.

- Approve with *Ctrl+Return*
- Deny with _Ctrl+Backspace_
> Runs waiting for approval show an amber pill.

```tsx
export const Gate = ({ note }: { note: string }) => <Approval note={note} timeout={30_000} />;
```

<!-- keep this section short -->
Plain paragraph text that wraps over a few words and ends here.

)MD";

// Appends whole copies, so the text can pass the target by up to one piece less a unit. size()
// counts UTF-16 units, which match UTF-8 bytes here because both samples are ASCII. An empty piece
// would loop forever.
QString repeatTo(const char *piece, qsizetype bytes) {
    QString text;
    const QString unit = QString::fromUtf8(piece);
    while (text.size() < bytes)
        text += unit;
    return text;
}

// Keeps the fastest run, since other work on the machine can only add time. `spans` receives the
// count from the last run.
double bestMs(const QString &text, SourceCodeLanguage language, int runs, std::size_t *spans) {
    // The view borrows the string's buffer without copying, so `text` must stay alive and
    // unchanged throughout the runs.
    const std::u16string_view view(reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size()));
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const SyntaxSpans result = syntaxSpans(view, language);
        // The clock stops before `result` is destroyed, which keeps freeing the spans out of the
        // figure.
        const auto end = std::chrono::steady_clock::now();
        *spans = result.size();
        best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
    }
    return best;
}

bool save(const QString &path, const QString &text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

} // namespace

int main(int argc, char **argv) {
    // The directory must already exist, because QFile does not create it.
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const QString tsx = repeatTo(tsxPiece, 1 << 20);
    const QString markdown = repeatTo(markdownPiece, 1 << 20);
    if (!save(dir + "/sample.tsx", tsx) || !save(dir + "/sample.md", markdown)) {
        std::fprintf(stderr, "cannot write the samples to %s\n", qPrintable(dir));
        return 1;
    }
    std::size_t spans = 0;
    const double tsxMs = bestMs(tsx, SourceCodeLanguage::typeScriptReact, 7, &spans);
    std::printf("tsx      %.1f ms  (%zu spans, %lld bytes)\n", tsxMs, spans, (long long)tsx.toUtf8().size());
    const double mdMs = bestMs(markdown, SourceCodeLanguage::markdown, 7, &spans);
    std::printf("markdown %.1f ms  (%zu spans, %lld bytes)\n", mdMs, spans, (long long)markdown.toUtf8().size());
    return 0;
}
