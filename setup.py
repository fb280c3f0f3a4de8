"""Builds the extension tokworld._core with the project's CMake (the target
tokworld_python, without the desktop program, the tests or the benchmarks) for
the interpreter that runs this script, and packages it with python/tokworld."""

import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        build.mkdir(parents=True, exist_ok=True)
        subprocess.run([
            "cmake", "-S", str(ROOT), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DTOK_BUILD_APP=OFF", "-DTOK_BUILD_TESTS=OFF", "-DTOK_BUILD_BENCHMARKS=OFF",
            f"-DPython3_EXECUTABLE={sys.executable}",
        ], check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(os.cpu_count() or 1, 6)))
        subprocess.run(["cmake", "--build", str(build), "--target", "tokworld_python", "-j", jobs],
                       check=True)
        built = next((build / "python" / "tokworld").glob("_core*.so"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    packages=["tokworld", "tokworld.evolve"],
    package_dir={"": "python"},
    ext_modules=[Extension("tokworld._core", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
