/* CR LF line ends. */
int twice(int n)
{
	return 2 * n;
}

char *
first_word(char *text) {
	return text;
}
