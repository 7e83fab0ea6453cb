# Let the compiler vectorise the kernels' loops wherever it pays; results stay
# those of the scalar code (no fast-math, no contraction, sums in order).
# The rounding kernels round in the thread's current rounding mode, so the
# compiler must not assume round-to-nearest.
# A compiler without g++'s cost-model choice gets the other two.
sx_supported_cxx_flags(_tessel_flags -ftree-vectorize -fvect-cost-model=dynamic -frounding-math)
target_compile_options(tessel PRIVATE ${_tessel_flags})
