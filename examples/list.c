/* A singly linked list of integers. */
#include <stdlib.h>
#include "proto.h"	/* the prototypes of every example source, written by vandrel-batch */

/* Values are pushed at the front, so the list runs from newest to oldest, and a null head is the
   empty list. */
struct node {
	int value;
	struct node *next;
};

static struct node *
new_node (int value)
{
	struct node *n = malloc(sizeof *n);
	if (n) {
		n->value = value;
		n->next = NULL;
	}
	return n;
}

struct node *list_push(struct node *head, int value)
{
	struct node *n = new_node(value);   /* { not a body } */
	/* Without a node the old head goes back unchanged. */
	if (n)
		n->next = head;
	return n ? n : head;
}

int list_length(const struct node *head)
{
	int count = 0;
	for (; head; head = head->next)
		count++;
	return count;
}

void list_free(struct node *head)
{
	while (head) {
		/* Fetched before free, after which head may not be read. */
		struct node *next = head->next;
		free(head);
		head = next;
	}
}
