"""Command lines of several oracle jobs in one run.

The words after the output folder are jobs separated by "+"; each job is
<mode> <tag> <args...> and is handed to run(out, mode, tag, args).
"""
import sys


def run_jobs(run):
    out = sys.argv[1]
    job = []
    for word in sys.argv[2:] + ["+"]:
        if word == "+":
            if job:
                run(out, job[0], job[1], job[2:])
            job = []
        else:
            job.append(word)
