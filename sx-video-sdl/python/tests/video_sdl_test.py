"""The SDL video sinks from Python on SDL's headless drivers: caca with
libcaca's null output gives a real overlay; the dummy driver cannot carry
one and the factory says so."""

import os
import subprocess
import sys
import textwrap
import unittest

import _video_sdl as video
import argument_walk
from binding_signatures import check_descriptions, check_table

# Both factories with the keyword names and defaults of
# video_sdl_make_sink_uc and video_sdl_make_sink_s.
VIDEO_TABLE = [
    (name, ["framerate", "width", "height", "format", "dst_width", "dst_height"],
     {"width": 640, "height": 480, "format": 0, "dst_width": -1, "dst_height": -1})
    for name in ("sink_uc", "sink_s")
]


def run_script(source, **env):
    e = dict(os.environ)
    e.update(env)
    return subprocess.run([sys.executable, "-c", textwrap.dedent(source)], env=e,
                          capture_output=True, text=True, timeout=120)


class Bindings(unittest.TestCase):
    def test_keyword_names_and_defaults(self):
        check_table(self, video, VIDEO_TABLE)

    def test_every_callable_and_parameter_is_described(self):
        check_descriptions(self, video)

    def test_arguments_refuse_none_and_nul(self):
        argument_walk.check_module(self, "_video_sdl", env={"SDL_VIDEODRIVER": "dummy"})


class VideoSdl(unittest.TestCase):
    def test_sink_uc_shows_frames_on_the_headless_driver(self):
        r = run_script("""
            import _sigmill_core_hier as sm, _video_sdl as video
            sink = video.sink_uc(30)                  # 640 x 480 by default
            print(sink.name())
            # The sink owns the display surface while it lives.
            try:
                video.sink_s(0, 64, 48)
            except RuntimeError as e:
                print("RuntimeError", e)
            del sink
            tb = sm.top_block("top_block")
            frame = [k % 251 for k in range(64 * 48)]
            tb.primitive_connect(sm.vector_source_b(frame * 3, False, 1), 0,
                                 video.sink_uc(0, 64, 48), 0)
            tb.run()
            print("ran")
        """, SDL_VIDEODRIVER="caca", CACA_DRIVER="null")
        self.assertEqual(r.returncode, 0, r.stderr)
        # The sink reports the screen and overlay modes it got, then the name.
        lines = r.stdout.splitlines()
        self.assertIn("SDL screen_mode 16 bits-per-pixel", lines)
        self.assertIn("video_sdl_sink_uc", lines)
        self.assertIn("RuntimeError video_sdl_sink_s: another SDL video sink owns the display "
                      "surface; release it before making a new one", lines)
        self.assertEqual(lines[-1], "ran", r.stdout)

    def test_sink_s_keywords(self):
        r = run_script("""
            import _video_sdl as video
            s = video.sink_s(framerate=25, width=32, height=16, dst_width=64, dst_height=32)
            print(s.input_signature().sizeof_stream_item(0))
        """, SDL_VIDEODRIVER="caca", CACA_DRIVER="null")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines()[-1], "2")

    def test_driver_without_an_overlay_raises(self):
        r = run_script("""
            import _video_sdl as video
            try:
                video.sink_uc(30)
            except RuntimeError as e:
                print("RuntimeError", e)
        """, SDL_VIDEODRIVER="dummy")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(r.stdout.startswith("RuntimeError"), r.stdout + r.stderr)

    def test_errors_keep_their_kinds_and_texts(self):
        r = run_script("""
            import _video_sdl as video
            for call in (lambda: video.sink_uc(30), lambda: video.sink_s(30),
                         lambda: video.sink_uc(30, width=0),
                         lambda: video.sink_s(30, 64, height=-2)):
                try:
                    call()
                except Exception as e:
                    print(type(e).__name__ + ":", e)
        """, SDL_VIDEODRIVER="dummy")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines(), [
            "RuntimeError: video_sdl_sink_uc",
            "RuntimeError: video_sdl_sink_s",
            "ValueError: video_sdl_sink_uc: width and height must be at least 1",
            "ValueError: video_sdl_sink_s: width and height must be at least 1",
        ])


if __name__ == "__main__":
    unittest.main()
