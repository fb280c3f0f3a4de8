import sys

from .cli import main

# Dask spawns its worker processes from this module when run with -m: only
# the program itself runs main().
if __name__ == "__main__":
    sys.exit(main())
