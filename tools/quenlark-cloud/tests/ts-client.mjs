// The shape protocol's public TypeScript client (npm @electric-sql/client,
// installed into tools/npm by scripts/setup) against the stand-in, as it
// comes: snapshot, live insert, update, delete, must-refetch, a filtered shape.
// usage: node ts-client.mjs QUENLARK_CLOUD_BIN NPM_DIR
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import path from 'node:path';

const [cloudBin, npmDir] = process.argv.slice(2);
const require = createRequire(path.resolve(npmDir, 'package.json'));
const { ShapeStream, Shape } = require('@electric-sql/client');

function fail(message) {
  console.error(`ts-client: ${message}`);
  process.exit(1);
}

async function until(what, condition, ms = 15000) {
  const deadline = Date.now() + ms;
  for (;;) {
    if (await condition()) return;
    if (Date.now() > deadline) fail(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

const cloud = spawn(cloudBin, ['--port', '0', '--demo', '--live-timeout-ms', '500', '--exit-with-parent'],
  { stdio: ['ignore', 'pipe', 'inherit'] });
const base = await new Promise((resolve) => {
  let text = '';
  cloud.stdout.on('data', (chunk) => {
    text += chunk;
    const match = text.match(/listening on (http:\/\/\S+)/);
    if (match) resolve(match[1]);
  });
  cloud.on('exit', () => fail('the stand-in ended before it listened'));
});
cloud.removeAllListeners('exit');

async function admin(method, route, body) {
  const response = await fetch(base + route, { method, body: body && JSON.stringify(body),
    headers: { 'Content-Type': 'application/json' } });
  if (!response.ok) fail(`${method} ${route}: ${response.status}`);
  return response.json();
}

const errors = [];
function shapeOf(params) {
  const stream = new ShapeStream({
    url: `${base}/v1/shape`,
    params,
    headers: { Authorization: 'Bearer test-token' },
    onError: (error) => { errors.push(String(error)); },
  });
  return { stream, shape: new Shape(stream) };
}
const byId = (rows) => Object.fromEntries(rows.map((row) => [row.run_id, row]));

try {
  // Snapshot.
  const all = shapeOf({ table: 'workflow_runs' });
  const first = byId(await all.shape.rows);
  if (Object.keys(first).length !== 4) fail(`snapshot: ${JSON.stringify(first)}`);
  const current = () => byId(all.shape.currentRows);

  // Live insert.
  await admin('POST', '/__admin/rows/workflow_runs', { run_id: 'run-9', status: 'queued', workspace_id: 'ws-demo' });
  await until('the live insert', () => current()['run-9']?.status === 'queued');

  // Update: the client gets the changed columns and keeps the others.
  const run2 = (await admin('GET', '/__admin/rows/workflow_runs')).find((row) => row.run_id === 'run-2');
  await admin('POST', '/__admin/rows/workflow_runs', { ...run2, status: 'archived' });
  await until('the update', () => current()['run-2']?.status === 'archived');
  if (JSON.stringify(current()['run-2']) !== JSON.stringify({ ...first['run-2'], status: 'archived' }))
    fail(`update: ${JSON.stringify(current()['run-2'])}`);

  // Delete.
  await admin('DELETE', '/__admin/rows/workflow_runs/run-3');
  await until('the delete', () => !('run-3' in current()));

  // Must-refetch: the shape starts again under a new handle and ends as the service holds it.
  await admin('DELETE', '/__admin/requests');
  await admin('POST', '/__admin/rows/workflow_runs', { run_id: 'run-10', status: 'queued' });
  await admin('POST', '/__admin/refetch/workflow_runs?mode=409');
  await until('the refetch', async () => {
    const requests = await admin('GET', '/__admin/requests');
    const restarted = requests.some((r) => r.path === '/v1/shape' && r.query.offset === '-1');
    const service = (await admin('GET', '/__admin/rows/workflow_runs')).map((r) => r.run_id).sort();
    return restarted && JSON.stringify(Object.keys(current()).sort()) === JSON.stringify(service);
  });

  // A filtered shape.
  const running = shapeOf({ table: 'workflow_runs', where: `status = 'running'` });
  const rows = await running.shape.rows;
  if (rows.length !== 1 || rows[0].run_id !== 'run-1') fail(`filtered shape: ${JSON.stringify(rows)}`);
  await admin('POST', '/__admin/rows/workflow_runs', { ...first['run-4'], status: 'running' });
  await until('a row entering the filter', () => running.shape.currentRows.some((r) => r.run_id === 'run-4'));
  await admin('POST', '/__admin/rows/workflow_runs', { ...first['run-1'], status: 'finished' });
  await until('a row leaving the filter', () => !running.shape.currentRows.some((r) => r.run_id === 'run-1'));

  if (errors.length) fail(`the client reported: ${errors.join('; ')}`);
  all.stream.unsubscribeAll();
  running.stream.unsubscribeAll();
  console.log('ts-client: snapshot, insert, update, delete, must-refetch and a filtered shape all synced');
  cloud.kill();
  process.exit(0);
} catch (error) {
  cloud.kill();
  fail(error?.stack ?? String(error));
}
