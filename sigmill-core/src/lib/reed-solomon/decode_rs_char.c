#include "reed_solomon.h"
#include "rs_modnn.h"

#include <string.h>

/* Erasures must be 0 to parity_count distinct positions of the block. */
static int erasures_valid(const struct sx_rs_codec* rs, const int* positions, int count)
{
    if (count < 0 || count > rs->parity_count)
        return 0;
    if (count == 0)
        return 1;
    if (positions == NULL)
        return 0;
    unsigned char seen[256];
    memset(seen, 0, sizeof seen);
    for (int i = 0; i < count; i++) {
        const int p = positions[i];
        if (p < 0 || p >= rs->block_length || seen[p])
            return 0;
        seen[p] = 1;
    }
    return 1;
}

int decode_rs_char(void* handle, unsigned char* data, int* erasure_positions, int erasure_count)
{
    const struct sx_rs_codec* rs = (const struct sx_rs_codec*)handle;
    if (!erasures_valid(rs, erasure_positions, erasure_count))
        return -1;
    const int nn = rs->block_length;
    const int np = rs->parity_count;
    const int a0 = nn; /* log of zero */
    const unsigned char* alpha = rs->exp_table;
    const unsigned char* index = rs->log_table;

    int s[np + 1];             /* syndromes */
    int step[np + 1];          /* log of the root of syndrome i */
    int lambda[np + 1];        /* error and erasure locator */
    int b[np + 1];             /* previous locator, log form */
    int t[np + 1];             /* next locator */
    int omega[np + 1];         /* error evaluator, log form */
    int reg[np + 1];           /* Chien search terms */
    int root[np + 1];          /* roots found, as exponents */
    int loc[np + 1];           /* error positions found */
    unsigned char fix[np + 1]; /* correction of each position */

    /* Syndromes: data(x) at the roots of the generator, by Horner's rule. */
    for (int i = 0; i < np; i++) {
        s[i] = data[0];
        step[i] = sx_rs_modnn(rs, (rs->first_root + i) * rs->root_step);
    }
    for (int j = 1; j < nn; j++) {
        const int d = data[j];
        for (int i = 0; i < np; i++)
            s[i] = s[i] == 0 ? d : d ^ alpha[sx_rs_modnn(rs, index[s[i]] + step[i])];
    }
    int syndrome_error = 0;
    for (int i = 0; i < np; i++) {
        syndrome_error |= s[i];
        s[i] = index[s[i]];
    }
    if (!syndrome_error)
        return 0;

    /* Erasure locator: the product of (1 + x alpha^(step * (nn - 1 - p))). */
    memset(lambda, 0, sizeof lambda);
    lambda[0] = 1;
    if (erasure_count > 0) {
        lambda[1] = alpha[sx_rs_modnn(rs, rs->root_step * (nn - 1 - erasure_positions[0]))];
        for (int i = 1; i < erasure_count; i++) {
            const int u = sx_rs_modnn(rs, rs->root_step * (nn - 1 - erasure_positions[i]));
            for (int j = i + 1; j > 0; j--) {
                const int tmp = index[lambda[j - 1]];
                if (tmp != a0)
                    lambda[j] ^= alpha[sx_rs_modnn(rs, u + tmp)];
            }
        }
    }
    for (int i = 0; i <= np; i++)
        b[i] = index[lambda[i]];

    /* Berlekamp-Massey, starting from the erasure locator. */
    int r = erasure_count;
    int el = erasure_count;
    while (++r <= np) {
        int discrepancy = 0;
        for (int i = 0; i < r; i++) {
            if (lambda[i] != 0 && s[r - i - 1] != a0)
                discrepancy ^= alpha[sx_rs_modnn(rs, index[lambda[i]] + s[r - i - 1])];
        }
        discrepancy = index[discrepancy];
        if (discrepancy == a0) {
            memmove(&b[1], b, (size_t)np * sizeof b[0]);
            b[0] = a0;
            continue;
        }
        t[0] = lambda[0];
        for (int i = 0; i < np; i++)
            t[i + 1] = b[i] != a0 ? lambda[i + 1] ^ alpha[sx_rs_modnn(rs, discrepancy + b[i])]
                                  : lambda[i + 1];
        if (2 * el <= r + erasure_count - 1) {
            el = r + erasure_count - el;
            for (int i = 0; i <= np; i++)
                b[i] = lambda[i] == 0 ? a0 : sx_rs_modnn(rs, index[lambda[i]] - discrepancy + nn);
        } else {
            memmove(&b[1], b, (size_t)np * sizeof b[0]);
            b[0] = a0;
        }
        memcpy(lambda, t, sizeof lambda);
    }

    int deg_lambda = 0;
    for (int i = 0; i <= np; i++) {
        lambda[i] = index[lambda[i]];
        if (lambda[i] != a0)
            deg_lambda = i;
    }

    /* Chien search: the roots of lambda, and from them the positions. */
    memcpy(&reg[1], &lambda[1], (size_t)np * sizeof reg[0]);
    int count = 0;
    for (int i = 1, k = rs->root_step_inverse - 1; i <= nn;
         i++, k = sx_rs_modnn(rs, k + rs->root_step_inverse)) {
        int q = 1;
        for (int j = deg_lambda; j > 0; j--) {
            if (reg[j] != a0) {
                reg[j] = sx_rs_modnn(rs, reg[j] + j);
                q ^= alpha[reg[j]];
            }
        }
        if (q != 0)
            continue;
        root[count] = i;
        loc[count] = k;
        if (++count == deg_lambda)
            break;
    }
    if (count != deg_lambda)
        return -1;

    /* Error evaluator omega = s lambda modulo x^np. The corrections give
     * back the syndromes, and so a code word, only when omega is of lower
     * degree than lambda; otherwise the block is beyond reach. */
    int deg_omega = -1;
    for (int i = 0; i < np; i++) {
        int tmp = 0;
        for (int j = i < deg_lambda ? i : deg_lambda; j >= 0; j--) {
            if (s[i - j] != a0 && lambda[j] != a0)
                tmp ^= alpha[sx_rs_modnn(rs, s[i - j] + lambda[j])];
        }
        omega[i] = index[tmp];
        if (tmp != 0)
            deg_omega = i;
    }
    if (deg_omega >= deg_lambda)
        return -1;

    /* Forney: every correction is found before any is applied, so that a
     * failure leaves the block as it came. */
    for (int j = count - 1; j >= 0; j--) {
        int num1 = 0;
        for (int i = deg_omega; i >= 0; i--) {
            if (omega[i] != a0)
                num1 ^= alpha[sx_rs_modnn(rs, omega[i] + i * root[j])];
        }
        const int num2 = alpha[sx_rs_modnn(rs, root[j] * (rs->first_root - 1) + nn)];
        int den = 0;
        const int top = (deg_lambda < np - 1 ? deg_lambda : np - 1) & ~1;
        for (int i = top; i >= 0; i -= 2) {
            if (lambda[i + 1] != a0)
                den ^= alpha[sx_rs_modnn(rs, lambda[i + 1] + i * root[j])];
        }
        if (den == 0)
            return -1;
        fix[j] =
            num1 != 0 ? alpha[sx_rs_modnn(rs, index[num1] + index[num2] + nn - index[den])] : 0;
    }
    for (int j = 0; j < count; j++)
        data[loc[j]] ^= fix[j];
    if (erasure_positions != NULL) {
        for (int j = 0; j < count; j++)
            erasure_positions[j] = loc[j];
    }
    return count;
}
