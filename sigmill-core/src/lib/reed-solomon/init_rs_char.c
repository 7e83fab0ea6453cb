#include "reed_solomon.h"
#include "rs_modnn.h"

#include <stdlib.h>

static unsigned int gcd(unsigned int a, unsigned int b)
{
    while (b != 0) {
        unsigned int t = a % b;
        a = b;
        b = t;
    }
    return a;
}

static void release(struct sx_rs_codec* rs)
{
    free(rs->generator);
    free(rs->exp_table);
    free(rs->log_table);
    free(rs);
}

void* init_rs_char(unsigned int symbol_bits, unsigned int field_poly, unsigned int first_root,
                   unsigned int root_step, unsigned int parity_count)
{
    if (symbol_bits > 8)
        return NULL;
    const unsigned int size = 1u << symbol_bits;
    if (first_root >= size || root_step == 0 || root_step >= size || parity_count >= size)
        return NULL;
    const int nn = (int)size - 1;
    /* Without an inverse of the step modulo nn the roots cannot be walked in
     * the Chien search. */
    if (nn == 0 || gcd(root_step, (unsigned int)nn) != 1)
        return NULL;

    struct sx_rs_codec* rs = calloc(1, sizeof *rs);
    if (rs == NULL)
        return NULL;
    rs->symbol_bits = (int)symbol_bits;
    rs->block_length = nn;
    rs->exp_table = malloc((size_t)nn + 1);
    rs->log_table = malloc((size_t)nn + 1);
    if (rs->exp_table == NULL || rs->log_table == NULL) {
        release(rs);
        return NULL;
    }

    /* The register walks the powers of x modulo the field polynomial. Only a
     * primitive polynomial brings it back to 1 first after exactly nn steps:
     * then the powers are the nn distinct non-zero elements and every log
     * table entry is written. A register back at 1 sooner (a polynomial that
     * is reducible, or irreducible but not primitive) or never (one without
     * its constant term) is refused. */
    rs->log_table[0] = (unsigned char)nn;
    rs->exp_table[nn] = 0;
    unsigned int r = 1;
    int steps = 0;
    while (steps < nn) {
        rs->log_table[r] = (unsigned char)steps;
        rs->exp_table[steps] = (unsigned char)r;
        r <<= 1;
        if (r & size)
            r ^= field_poly;
        r &= (unsigned int)nn;
        steps++;
        if (r == 1 || r == 0)
            break;
    }
    if (r != 1 || steps != nn) {
        release(rs);
        return NULL;
    }

    rs->generator = malloc((size_t)parity_count + 1);
    if (rs->generator == NULL) {
        release(rs);
        return NULL;
    }
    rs->first_root = (unsigned char)first_root;
    rs->root_step = (unsigned char)root_step;
    rs->parity_count = (int)parity_count;
    unsigned int j = 1;
    while (j % root_step != 0)
        j += (unsigned int)nn;
    rs->root_step_inverse = (unsigned char)(j / root_step);

    /* Product of (x + root) over the roots, in polynomial form. */
    unsigned char* g = rs->generator;
    const unsigned char* alpha = rs->exp_table;
    const unsigned char* index = rs->log_table;
    g[0] = 1;
    int root = (int)(first_root * root_step);
    for (int i = 0; i < (int)parity_count; i++, root += (int)root_step) {
        g[i + 1] = 1;
        for (int k = i; k > 0; k--) {
            if (g[k] != 0)
                g[k] = g[k - 1] ^ alpha[sx_rs_modnn(rs, index[g[k]] + root)];
            else
                g[k] = g[k - 1];
        }
        g[0] = alpha[sx_rs_modnn(rs, index[g[0]] + root)];
    }
    for (int i = 0; i <= (int)parity_count; i++)
        g[i] = index[g[i]];
    return rs;
}

void free_rs_char(void* handle)
{
    release((struct sx_rs_codec*)handle);
}
