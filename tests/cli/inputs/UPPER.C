/* An upper-case file name: opened as given, named in lower case. */
unsigned Checksum(const unsigned char *data, unsigned length)
{
	unsigned sum = 0;
	while (length--)
		sum += *data++;
	return sum;
}
