"""Where evaluations run: a Dask cluster (a local one by default, or an
existing scheduler), or a plain loop in this process.

Results always come back in the order the work was submitted, whatever order
the workers finish in, so a run's result does not depend on the workers.
"""

import logging
import os


class BackendError(RuntimeError):
    """The cluster could not be reached or started."""


def _chunks(items, count):
    """items split into at most count consecutive runs of near-equal length."""
    count = max(1, min(count, len(items)))
    size, extra = divmod(len(items), count)
    out, at = [], 0
    for i in range(count):
        n = size + (1 if i < extra else 0)
        out.append(items[at: at + n])
        at += n
    return [c for c in out if c]


class InProcess:
    """Evaluations one after another in this process: no Dask at all."""

    description = "in-process"

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return False

    @property
    def workers(self):
        return 1

    def map(self, function, task, items, done=None):
        results = []
        for item in items:
            results.extend(function(task, [item]))
            if done:
                done(1)
        return results


class DaskBackend:
    """A Dask client: on a LocalCluster of `workers` processes with one thread
    each, listening on the loopback only and without a dashboard, or on the
    scheduler at `scheduler`. Each submitted task is retried `retries` times
    if it raises; a task whose worker dies is moved to another worker by the
    scheduler itself."""

    def __init__(self, scheduler=None, workers=None, retries=2, chunks_per_worker=2,
                 timeout=60):
        self.scheduler, self.requested = scheduler, workers
        self.retries, self.chunks_per_worker, self.timeout = retries, chunks_per_worker, timeout
        self.cluster = self.client = None
        self._previous = []
        # The results come straight from the workers of a local cluster, a
        # hop less than through the scheduler; workers started elsewhere may
        # not be reachable from here.
        self.direct = scheduler is None

    @property
    def description(self):
        if self.scheduler:
            return f"dask scheduler {self.scheduler}"
        return f"dask local cluster, {self.requested} worker processes"

    def __enter__(self):
        import dask
        import distributed
        try:
            if self.scheduler:
                self.client = distributed.Client(self.scheduler, timeout=self.timeout)
                # Workers of a cluster started by hand may still be joining.
                self.client.wait_for_workers(1, timeout=self.timeout)
            else:
                # The workers' sampling profiler (for a dashboard there is
                # not) would take the interpreter from the evaluation every
                # 10 ms.
                with dask.config.set({"distributed.worker.profile.enabled": False}):
                    self.cluster = distributed.LocalCluster(
                        n_workers=self.requested, threads_per_worker=1, processes=True,
                        host="127.0.0.1", silence_logs=logging.ERROR,
                        # No dashboard; the scheduler's HTTP server (health
                        # and metrics only) on a free port of the loopback.
                        dashboard_address=None,
                        scheduler_kwargs={"dashboard_address": "127.0.0.1:0"},
                        # Each worker evaluates in its own process: keep NumPy
                        # and friends from starting threads of their own.
                        env={"OMP_NUM_THREADS": "1", "OPENBLAS_NUM_THREADS": "1"})
                self.client = distributed.Client(self.cluster, timeout=self.timeout)
        except (OSError, TimeoutError, ValueError) as error:
            self.__exit__(None, None, None)
            where = self.scheduler or "a local cluster"
            raise BackendError(f"cannot use {where}: {error}") from None
        return self

    def __exit__(self, exc_type, *exc):
        self._previous = []
        if exc_type is KeyboardInterrupt:
            # The gather that was interrupted leaves tasks of the client's
            # event loop that asyncio would report, one traceback each.
            logging.getLogger("asyncio").setLevel(logging.CRITICAL)
        if self.client is not None:
            self.client.close()
        if self.cluster is not None:
            self.cluster.close()
        self.client = self.cluster = None
        return False

    @property
    def workers(self):
        return max(1, len(self.client.scheduler_info().get("workers", {})))

    def map(self, function, task, items, done=None):
        """function(task, chunk) over chunks of items; the results of all the
        chunks, flattened, in the order of items. done(n) is called as each
        chunk of n items finishes (for a progress bar)."""
        chunks = _chunks(list(items), self.workers * self.chunks_per_worker)
        # The task (a few kilobytes) travels inside every chunk rather than
        # scattered once: a chunk retried on a fresh worker then needs nothing
        # that died with the old one.
        futures = self.client.map(function, [task] * len(chunks), chunks, pure=False,
                                  retries=self.retries)
        if done:
            for future, chunk in zip(futures, chunks):
                # Called on the client's event loop as each chunk finishes.
                future.add_done_callback(lambda f, n=len(chunk): f.status == "finished" and done(n))
        # The previous map's futures are let go only now, after this map went
        # out: releasing them first would hold this submission back for the
        # client's batching interval.
        self._previous = futures
        results = []
        for chunk_results in self.client.gather(futures, direct=self.direct):
            results.extend(chunk_results)
        return results


def make_backend(scheduler=None, workers=None, retries=2):
    """workers 0 (and no scheduler): the plain loop; None: one per core."""
    if scheduler is None and workers == 0:
        return InProcess()
    if workers is None:
        workers = os.cpu_count() or 1
    return DaskBackend(scheduler=scheduler, workers=workers, retries=retries)
