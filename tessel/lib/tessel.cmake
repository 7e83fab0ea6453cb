# Let the compiler vectorise the kernels' loops wherever it pays; results stay
# those of the scalar code (no fast-math, no contraction, sums in order).
# The rounding kernels round in the thread's current rounding mode, so the
# compiler must not assume round-to-nearest.
target_compile_options(tessel PRIVATE -ftree-vectorize -fvect-cost-model=dynamic -frounding-math)
