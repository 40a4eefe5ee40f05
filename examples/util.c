// Small string helpers, and a program that uses them and the list.
#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include "proto.h"

// Builds a two-item list, prints its length as a word beside an upper-cased string, and exits with
// 0 when a brace count is right.
static const char *const names[] = { "zero", "one", "two" };

#ifdef __GNUC__
__attribute__((unused))
#endif
const char *number_name(unsigned n)
{
	return n < 3 ? names[n] : "many";
}

char *str_upper(char *s)
{
	char *p;
	for (p = s; *p; p++)
		*p = (char)toupper((unsigned char)*p);
	return s;
}

size_t count_char(const char *s, int c)
{
	size_t n = 0;
	// When c is 0, strchr finds the terminator, and the test of *s then ends the loop with nothing
	// counted.
	while ((s = strchr(s, c)) != NULL && *s++)
		n++;
	return n;
}

int main(void)
{
	char word[] = "a{b}c";
	struct node *list = NULL;
	int i;

	for (i = 0; i < 2; i++)
		list = list_push(list, i);
	printf("%s items, %s\n", number_name((unsigned)list_length(list)), str_upper(word));
	list_free(list);
	return count_char(word, '{') == 1 ? 0 : 1;
}
