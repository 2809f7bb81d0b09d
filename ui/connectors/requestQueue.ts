// Request queue: one task at a time per connector, spaced from the end of one to the
// start of the next.

type Task = { run: () => Promise<unknown>; resolve: (v: unknown) => void; reject: (e: unknown) => void };
interface Queue {
  tasks: Task[];
  lastFinished: number;
  running: boolean;
  spacing: number;
}

const queues = new Map<string, Queue>();

function spacingFor(id: string): number {
  if (id === "zuv") return 1500;
  if (id === "streaming") return 0;
  return 500;
}

function queueFor(id: string): Queue {
  let q = queues.get(id);
  if (!q) {
    q = { tasks: [], lastFinished: 0, running: false, spacing: spacingFor(id) };
    queues.set(id, q);
  }
  return q;
}

const wait = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

async function runQueue(id: string, q: Queue): Promise<void> {
  q.running = true;
  while (q.tasks.length > 0) {
    if (q.lastFinished !== 0) {
      const left = q.lastFinished + q.spacing - Date.now();
      if (left > 0) await wait(left);
    }
    const task = q.tasks.shift() as Task;
    try {
      task.resolve(await task.run());
    } catch (e) {
      console.warn(`[${id} queue] request failed:`, e);
      task.reject(e);
    }
    q.lastFinished = Date.now();
  }
  q.running = false;
}

export function enqueueConnectorRequest<T>(connectorId: string, task: () => Promise<T>): Promise<T> {
  const q = queueFor(connectorId);
  return new Promise<T>((resolve, reject) => {
    q.tasks.push({ run: task, resolve: resolve as (v: unknown) => void, reject });
    if (!q.running) void runQueue(connectorId, q);
  });
}

/** Forgets every queue; for tests. */
export function resetConnectorQueues(): void {
  queues.clear();
}
