"""The pump back-thunk's table of operations in cvmdm.o: two words before
the operations, then the 147 operations, nothing else."""
import subprocess
import sys

nm, module = sys.argv[1], sys.argv[2]
symbols = subprocess.run([nm, "-S", module], check=True, capture_output=True, text=True).stdout
sizes = [int(line.split()[1], 16) for line in symbols.splitlines()
         if line.endswith(" _ZTV22StandAloneDPToStreamXF")]
if sizes != [(2 + 147) * 4]:
    sys.exit("table of operations: %r bytes, want %d" % (sizes, (2 + 147) * 4))
