"""What a finished run leaves beside its database: the fitness plot, the
best controller file and a scene file with the best creature in it."""

import json
import math
import os

import tokworld

from .task import encoding_from_settings, scene_with


def _write(path, text):
    """Written beside the target and renamed, so a reader never sees half a file."""
    partial = f"{path}.partial"
    with open(partial, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(partial, path)


def best_controller(task, parameters):
    return encoding_from_settings(task["encoding"]).controller(parameters)


def write_controller(path, task, parameters):
    _write(path, json.dumps(best_controller(task, parameters), indent=2) + "\n")


def write_scene(path, task, parameters):
    """The task's scene with the best controller inline, every other
    controller file inlined as well (the scene as the reader sees it), so the
    file stands alone wherever it is moved."""
    scene = scene_with(task, best_controller(task, parameters))
    world = tokworld.from_dict(scene, seed=1, name=task["name"])
    _write(path, world.scene_text())


def write_plot(path, generations, title):
    """Best, median and worst fitness per generation (Agg backend: no
    display needed). Failed individuals (worst fitness, -inf) are left out of
    the worst line rather than sending it off the chart."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    xs = [g["generation"] for g in generations]

    def finite_worst(g):
        finite = [f for f in g["fitness"] if math.isfinite(f)]
        return min(finite) if finite else math.nan

    def finite(v):
        return v if math.isfinite(v) else math.nan

    best_so_far, running = [], -math.inf
    for g in generations:
        running = max(running, g["best"])
        best_so_far.append(finite(running))
    figure, axes = plt.subplots(figsize=(7, 4.2), dpi=100)
    axes.plot(xs, [finite(g["best"]) for g in generations], label="best", color="tab:green", marker=".")
    axes.plot(xs, [finite(g["median"]) for g in generations], label="median", color="tab:blue", marker=".")
    axes.plot(xs, [finite_worst(g) for g in generations], label="worst", color="tab:red", marker=".")
    axes.plot(xs, best_so_far, label="best so far", color="black", linestyle="--", linewidth=1)
    axes.set_xlabel("generation")
    axes.set_ylabel("fitness")
    axes.set_title(title, fontsize=10)
    axes.grid(True, alpha=0.3)
    axes.legend(loc="lower right")
    figure.tight_layout()
    partial = f"{path}.partial.png"
    figure.savefig(partial, format="png")
    plt.close(figure)
    os.replace(partial, path)
