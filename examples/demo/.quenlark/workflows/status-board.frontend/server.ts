// The status board's server: one page and the numbers it reads. It takes the
// port to listen on from "--port" (0: any free one) and announces the port it
// got on standard output, as the workbench expects.
const portArgument = process.argv.indexOf("--port");
const port = portArgument >= 0 ? Number(process.argv[portArgument + 1]) : 0;

const status = {
  week: "2026-W51",
  workflows: [
    { name: "review", runs: 14, failed: 1 },
    { name: "deploy", runs: 6, failed: 0 },
    { name: "release-notes", runs: 3, failed: 1 },
    { name: "hello", runs: 22, failed: 0 },
  ],
};

const page = `<!doctype html>
<html>
<head>
<meta charset="utf-8">
<title>Status Board</title>
<style>
  body { margin: 0; font: 14px system-ui, sans-serif; background: #10131d; color: #e6e8ee; }
  main { padding: 28px 32px; }
  h1 { font-size: 20px; margin: 0 0 4px; }
  p.week { color: #8a90a2; margin: 0 0 22px; }
  table { border-collapse: collapse; width: 100%; max-width: 640px; }
  th, td { text-align: left; padding: 10px 12px; border-bottom: 1px solid #232838; }
  th { color: #8a90a2; font-weight: 600; font-size: 12px; text-transform: uppercase; }
  td.failed { color: #f87171; }
  td.ok { color: #34d399; }
</style>
</head>
<body>
<main>
  <h1 id="title">Status Board</h1>
  <p class="week" id="week"></p>
  <table>
    <thead><tr><th>Workflow</th><th>Runs</th><th>Failed</th></tr></thead>
    <tbody id="rows"></tbody>
  </table>
</main>
<script>
  fetch("/api/status").then(r => r.json()).then(data => {
    document.getElementById("week").textContent = "Week " + data.week;
    const rows = document.getElementById("rows");
    for (const w of data.workflows) {
      const tr = document.createElement("tr");
      tr.innerHTML = "<td></td><td></td><td></td>";
      tr.children[0].textContent = w.name;
      tr.children[1].textContent = w.runs;
      tr.children[2].textContent = w.failed;
      tr.children[2].className = w.failed > 0 ? "failed" : "ok";
      rows.appendChild(tr);
    }
    document.body.dataset.loaded = "true";
  });
</script>
</body>
</html>`;

const server = Bun.serve({
  hostname: "127.0.0.1",
  port,
  fetch(request) {
    const url = new URL(request.url);
    if (url.pathname === "/api/status") return Response.json(status);
    return new Response(page, { headers: { "content-type": "text/html; charset=utf-8" } });
  },
});

console.log("status board serving");
console.log(JSON.stringify({ type: "ready", port: server.port }));
