"""A scratch home whose .asoundrc sends every ALSA name a block may open to
plugins that need no hardware: "hw:*" plays into out.raw of the home
through the null PCM, and captures from in.raw there."""

import os
import shutil
import tempfile
import unittest

ASOUNDRC = """
pcm.!hw {
  @args [ CARD DEV SUBDEV ]
  @args.CARD { type string default "0" }
  @args.DEV { type integer default 0 }
  @args.SUBDEV { type integer default -1 }
  type file
  slave.pcm "null"
  file "@DIR@/out.raw"
  infile "@DIR@/in.raw"
  format "raw"
}
"""


class AlsaHomeTest(unittest.TestCase):
    """Each test gets self.home, removed afterwards; a subclass names its
    prefix in HOME_PREFIX."""
    HOME_PREFIX = "alsa-py-"

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix=self.HOME_PREFIX, dir=os.environ.get("HOME"))
        with open(os.path.join(self.home, ".asoundrc"), "w") as f:
            f.write(ASOUNDRC.replace("@DIR@", self.home))

    def tearDown(self):
        shutil.rmtree(self.home)
