"""Builds the module through the project's CMake: the one target
tivra_python with the flags of every other build (C++20, -ffp-contract=off,
-fno-fast-math), its package files (__init__.py, the stubs, py.typed) taken
from the CMake build. TIVRA_PIP_JOBS sets the parallel build's jobs (default
6), TIVRA_PIP_BUILD the CMake build folder (default under build-pip)."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(tivra VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        build = pathlib.Path(os.environ.get("TIVRA_PIP_BUILD") or
                             pathlib.Path(self.build_temp) / "cmake").resolve()
        subprocess.run(
            ["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
             "-DTIVRA_BUILD_APP=OFF", "-DTIVRA_BUILD_TESTS=OFF", "-DTIVRA_BUILD_BENCH=OFF",
             f"-DPython3_EXECUTABLE={sys.executable}"],
            check=True,
        )
        jobs = os.environ.get("TIVRA_PIP_JOBS", "6")
        subprocess.run(["cmake", "--build", str(build), "--target", "tivra_python", "-j", jobs],
                       check=True)
        package = build / "python" / "tivra"
        built = sorted(package.glob("_tivra*.so"))
        if len(built) != 1:
            raise RuntimeError(f"the CMake build made {len(built)} modules in {package}")
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)
        for name in ("__init__.py", "__init__.pyi", "py.typed"):
            shutil.copyfile(package / name, target.parent / name)


setup(
    version=version(),
    packages=[],
    ext_modules=[Extension("tivra._tivra", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
