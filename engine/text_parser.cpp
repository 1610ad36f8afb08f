// The text-pattern parser: typed tokens matched against the words of one line, and two number tests.
#include "engine/engine.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int TOKEN_TEXT_BYTES = 80;

struct PatternToken {
    char kind;  // 'i', 'f', '\'' for a literal, 's' for a length test
    char text[TOKEN_TEXT_BYTES];
    char comparison;  // '=', '<' or '>'
    int32_t n;
};

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

const char* skip_space(const char* p) {
    while (*p != '\0' && is_space(*p)) p++;
    return p;
}

const char* skip_digits(const char* p) {
    while (is_digit(*p)) p++;
    return p;
}

const char* skip_sign(const char* p) { return *p == '+' || *p == '-' ? p + 1 : p; }

// The standard conversion, held to 32 bits: a number beyond them gives the nearer end.
int32_t to_int32(const char* s) {
    long long value = std::strtoll(s, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Reads the tokens of `pattern` into tokens[]; false for a malformed pattern or one of too many tokens.
bool compile_pattern(const char* pattern, PatternToken* tokens, int* count) {
    *count = 0;
    const char* p = skip_space(pattern);
    while (*p != '\0') {
        if (p[0] != '[' || *count == TEXT_PARSER_MAX_TOKENS) return false;
        PatternToken* token = &tokens[*count];
        memset(token, 0, sizeof *token);
        token->kind = p[1];
        switch (p[1]) {
        case 'i':
        case 'f':
            if (p[2] != ']') return false;
            p += 3;
            break;
        case '\'': {
            const char* text = p + 2;
            const char* quote = strchr(text, '\'');
            if (quote == nullptr || quote[1] != ']') return false;
            size_t length = static_cast<size_t>(quote - text);
            if (length >= TOKEN_TEXT_BYTES) return false;
            memcpy(token->text, text, length);
            p = quote + 2;
            break;
        }
        case 's': {
            if (p[2] != '=' && p[2] != '<' && p[2] != '>') return false;
            token->comparison = p[2];
            const char* digits = p + 3;
            const char* end = skip_digits(digits);
            if (*end != ']') return false;
            token->n = to_int32(digits);  // no digits give 0
            p = end + 1;
            break;
        }
        default: return false;
        }
        (*count)++;
        p = skip_space(p);
    }
    return true;
}

bool append_string(TextParser* parser, const char* word) {
    if (parser->num_strings == TEXT_PARSER_MAX_VALUES) return false;
    strcpy(parser->strings[parser->num_strings++], word);
    return true;
}

enum TokenResult { TOKEN_MISSED, TOKEN_MATCHED, TOKEN_FULL };

// Tests one word against one token and captures it on a match; TOKEN_FULL when its array has no room.
TokenResult match_token(TextParser* parser, const PatternToken* token, const char* word) {
    switch (token->kind) {
    case 'i': {
        int32_t value = text_is_integer(word);
        if (value == TEXT_NOT_INTEGER) return TOKEN_MISSED;
        if (parser->num_ints == TEXT_PARSER_MAX_VALUES) return TOKEN_FULL;
        parser->ints[parser->num_ints++] = value;
        return TOKEN_MATCHED;
    }
    case 'f': {
        float value = text_is_real(word);
        if (value == TEXT_NOT_REAL) return TOKEN_MISSED;
        if (parser->num_floats == TEXT_PARSER_MAX_VALUES) return TOKEN_FULL;
        parser->floats[parser->num_floats++] = value;
        return TOKEN_MATCHED;
    }
    case '\'':
        if (strcmp(word, token->text) != 0) return TOKEN_MISSED;
        return append_string(parser, word) ? TOKEN_MATCHED : TOKEN_FULL;
    default: {
        int32_t length = static_cast<int32_t>(strlen(word));
        bool fits = token->comparison == '='   ? length == token->n
                    : token->comparison == '<' ? length < token->n
                                               : length > token->n;
        if (!fits) return TOKEN_MISSED;
        return append_string(parser, word) ? TOKEN_MATCHED : TOKEN_FULL;
    }
    }
}

}  // namespace

int32_t text_is_integer(const char* string) {
    if (string == nullptr) return TEXT_NOT_INTEGER;
    const char* p = skip_digits(skip_sign(skip_space(string)));
    if (*p != '\0') return TEXT_NOT_INTEGER;
    return to_int32(string);
}

float text_is_real(const char* string) {
    if (string == nullptr) return TEXT_NOT_REAL;
    const char* p = skip_digits(skip_sign(skip_space(string)));
    if (*p == '.') p = skip_digits(p + 1);
    const char* exponent = nullptr;
    if (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D') {
        exponent = p;
        p = skip_digits(skip_sign(p + 1));
    }
    if (*p != '\0') return TEXT_NOT_REAL;
    if (exponent == nullptr || (*exponent != 'd' && *exponent != 'D')) return std::strtof(string, nullptr);
    // The conversion knows only 'e' as the exponent letter: give it a copy that says so.
    size_t length = static_cast<size_t>(p - string);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr) return TEXT_NOT_REAL;
    memcpy(copy, string, length + 1);
    copy[exponent - string] = 'e';
    float value = std::strtof(copy, nullptr);
    std::free(copy);
    return value;
}

int text_match_pattern(TextParser* parser, const char* line, const char* pattern) {
    if (parser == nullptr || line == nullptr || pattern == nullptr || *line == '\0' || *pattern == '\0') return 0;
    PatternToken tokens[TEXT_PARSER_MAX_TOKENS];
    int num_tokens;
    if (!compile_pattern(pattern, tokens, &num_tokens)) return 0;
    size_t line_length = strnlen(line, TEXT_PARSER_LINE_BYTES);
    if (line_length >= TEXT_PARSER_LINE_BYTES) return 0;
    const char* end = line + line_length;

    parser->num_strings = 0;
    parser->num_floats = 0;
    parser->num_ints = 0;
    const char* attempt = line;
    for (;;) {
        const char* p = attempt;
        const char* next_attempt = nullptr;
        bool missed = false;
        for (int t = 0; t < num_tokens && !missed; t++) {
            if (p == end) return 0;
            const char* word = skip_space(p);
            p = word;
            while (p != end && !is_space(*p)) p++;
            size_t length = static_cast<size_t>(p - word);
            if (length == 0) return 0;
            if (length >= TEXT_PARSER_WORD_BYTES) return 0;
            if (next_attempt == nullptr) next_attempt = p;
            char buffer[TEXT_PARSER_WORD_BYTES];
            memcpy(buffer, word, length);
            buffer[length] = '\0';
            TokenResult result = match_token(parser, &tokens[t], buffer);
            if (result == TOKEN_FULL) return 0;
            missed = result == TOKEN_MISSED;
        }
        if (!missed) return 1;  // words left over are ignored
        attempt = next_attempt;
        if (attempt == end) return 0;
    }
}
