vowel_recognizer
vowel_recognizer;
vowel_recognizer(1)
x = vowel_recognizer
